/*
 * Sets up a main window and its editing dialogs for each test, connected through DialogLinks so
 * that grid clicks and the Insert menu open the real dialogs. A test pushes functions onto
 * scripts; each modal showing takes the first one and runs it against the shown dialog, and
 * modalRuns counts showings whether or not a script was waiting. TearDown detaches the links, then
 * destroys the dialogs and then the window. The static helpers read the library's buffer, field
 * values and image data, or a file's bytes, so that tests can compare them.
 */
#pragma once
// The main window over a fresh record library, with its editing dialogs made as the program makes
// them; boxes and file dialogs are answered from a script, and a dialog shown "modally" runs the
// test's script instead of an event loop.

#include "tests/window_support/window_fakes.h"

#include "dialogs/editing_dialogs.h"
#include "main_window/main_nist_form.h"
#include "main_window/record_page.h"

#include "record_library/editing/record_editing.h"
#include "record_library/model/record_library.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <memory>
#include <ostream>

// These overloads make failing assertions print QString and QByteArray values as quoted text
// instead of raw bytes.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QByteArray& bytes, std::ostream* out) { *out << '"' << bytes.toStdString() << '"'; }

// The links of the program: grid clicks and the Insert menu reach the real dialogs.
class DialogLinks : public window_fakes::RecordingLinks {
public:
    void ShowInsertTextDialog(const main_window::TextFieldEditRequest& request) override
    {
        // The request is recorded in the base before it is forwarded, so tests can check it even
        // when no dialogs object is attached.
        RecordingLinks::ShowInsertTextDialog(request);
        if (dialogs)
            dialogs->ShowInsertTextDialog(request);
    }
    void ShowInsertRecordDialog() override
    {
        // Unlike the other two overrides, this one does not call the base class; the counter here
        // is the only record of the call.
        ++insertRecordDialogs;
        if (dialogs)
            dialogs->ShowInsertRecordDialog();
    }
    void ShowFingerprintHeaderDialog(const main_window::FingerprintHeaderRequest& request) override
    {
        RecordingLinks::ShowFingerprintHeaderDialog(request);
        if (dialogs)
            dialogs->ShowFingerprintHeaderDialog(request);
    }
    // Set in SetUp and cleared in TearDown; while it is null, the links only record requests.
    dialogs::EditingDialogs* dialogs = nullptr;
    int insertRecordDialogs = 0;
};

class DialogsTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // The library is reset before the window is built, because the window is made over the
        // library's state.
        record_library::resetRecordLibrary();
        window = std::make_unique<main_window::MainNISTForm>(
            QString(), main_window::MainWindowServices{&messages, &files, &links});
        editing = std::make_unique<dialogs::EditingDialogs>(*window, dialogs::DialogServices{&messages, &files});
        // Hooked up only after editing exists, so no link call can reach an unbuilt dialogs
        // object.
        links.dialogs = editing.get();
        // A modal showing runs the next script of the test, with the dialog shown.
        editing->runModal = [this](QDialog& dialog) {
            dialog.show();
            ++modalRuns;
            // With no script left, the dialog is only shown and hidden, yet modalRuns still counts
            // the showing.
            if (!scripts.empty()) {
                auto script = std::move(scripts.front());
                scripts.pop_front();
                script(dialog);
            }
            dialog.hide();
        };
    }
    void TearDown() override
    {
        // The links are cleared first so nothing reaches the dialogs while they are destroyed, and
        // the dialogs go before the window they were built on.
        links.dialogs = nullptr;
        editing.reset();
        window.reset();
    }

    dialogs::InsertImageIntoNistForm& imageDialog() { return editing->insertImageDialog(); }
    dialogs::InsertTextIntoINistForm& textDialog() { return editing->insertTextDialog(); }

    template <typename Widget>
    static Widget* child(QWidget& parent, const char* name)
    {
        auto* widget = parent.findChild<Widget*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // As the user picks an item.
    static void choose(QComboBox* combo, int index)
    {
        combo->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt emits only for user choices, so the
        // signal is sent by hand to run the handlers tied to a pick.
        emit combo->activated(index);
    }
    static void click(QWidget& parent, const char* buttonName)
    {
        auto* button = child<QPushButton>(parent, buttonName);
        // A failed ASSERT returns only from this helper, so the calling test goes on after the
        // failure is reported.
        ASSERT_TRUE(button->isVisible()) << buttonName;
        ASSERT_TRUE(button->isEnabled()) << buttonName;
        // click(), not a mouse event: without an event loop the layout of controls just shown has
        // not placed them yet.
        button->click();
    }
    static void typeInto(QWidget& parent, const char* editName, const QString& text)
    {
        auto* edit = child<QLineEdit>(parent, editName);
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    static std::vector<std::uint8_t> loadedBytes()
    {
        const auto& lib = record_library::library();
        // Only the first buffer_length bytes are copied; the buffer may hold more bytes than the
        // loaded file.
        return {lib.buffer.begin(), lib.buffer.begin() + lib.buffer_length};
    }
    static QByteArray fieldValue(int type, int idc, int field, const char* name = "")
    {
        return record_library::getFieldValue(type, idc, field, QByteArray(name)).value_or(QByteArray("<none>"));
    }
    static QByteArray imageBytes(int type, int idc)
    {
        const std::uint8_t* data = record_library::getRecordImageData(type, idc);
        const std::int64_t length = record_library::getRecordImageDataLength(type, idc);
        // Null data or a length of zero or less gives an empty array instead of a read through the
        // pointer.
        return data && length > 0 ? QByteArray(reinterpret_cast<const char*>(data), length) : QByteArray();
    }
    static QByteArray fileBytes(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }
    QString tempFile(const char* name) const { return QString::fromStdString((temp.path() / name).string()); }
    QString writeTemp(const char* name, const QByteArray& bytes) const
    {
        const QString path = tempFile(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    static QString fixture(const char* name)
    {
        return QString::fromStdString((test_support::fixtures_dir() / "dialogs" / name).string());
    }
    static QString shared(const char* folder, const char* name)
    {
        return QString::fromStdString((test_support::testdata_dir() / folder / name).string());
    }
    void loadShared(const char* name)
    {
        ASSERT_TRUE(window->FileOpen1Accept(shared("ansi", name)));
        // Boxes shown while loading are dropped, so that later checks see only what the test
        // itself causes.
        messages.shown.clear();
    }
    int activeType() const
    {
        auto* page = qobject_cast<main_window::RecordPage*>(window->pageControl()->currentWidget());
        // Gives -1 when the current page is not a RecordPage, including when there is no page.
        return page ? page->recordType() : -1;
    }
    // Texts of the boxes shown since the last call.
    std::vector<QString> takeMessages()
    {
        std::vector<QString> texts = messages.texts();
        messages.shown.clear();
        return texts;
    }

    test_support::ScopedConfigHome config;  // before any window: the library reads its folder at start
    test_support::TempDir temp;
    window_fakes::ScriptedMessages messages;
    window_fakes::ScriptedFiles files;
    DialogLinks links;
    std::unique_ptr<main_window::MainNISTForm> window;
    std::unique_ptr<dialogs::EditingDialogs> editing;
    std::deque<std::function<void(QDialog&)>> scripts;
    int modalRuns = 0;
};
