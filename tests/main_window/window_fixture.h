/*
 * Gives each main-window test a fresh global record library, a private settings folder and a temp
 * folder, and builds windows whose message boxes, file dialogs and links go to fakes owned by the
 * fixture. SetUp resets the library, and makeWindow then builds the form around those fakes. The
 * fakes are passed by address, so they must outlive every window a test makes. A test that wants
 * stored settings read must write them before it calls makeWindow. The static helpers read a
 * window back only through its widgets (tab visibility, the current tab, a grid cell by field
 * number, a page's list texts), so tests check what is on screen.
 */
#pragma once
// A main window over a fresh record library and a private settings folder, with scripted boxes,
// dialogs and links.

#include "tests/window_support/window_fakes.h"

#include "main_window/grid_model.h"
#include "main_window/main_nist_form.h"
#include "main_window/record_page.h"

#include "record_library/model/record_library.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QTabWidget>
#include <QTableView>

#include <memory>
#include <ostream>
#include <set>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
// GoogleTest calls these overloads when an expectation fails, so a size prints as, for example,
// 258 x 248 rather than as raw bytes.
inline void PrintTo(const QSize& size, std::ostream* out) { *out << size.width() << " x " << size.height(); }

class MainWindowTest : public ::testing::Test {
public:
    // The record library is global, so it is reset before each test; tests that build several
    // windows in one body reset it again before each one.
    void SetUp() override { record_library::resetRecordLibrary(); }

    // An empty default means no file on the command line; the services struct carries the
    // addresses of the fixture's fakes.
    std::unique_ptr<main_window::MainNISTForm> makeWindow(const QString& commandLineFile = {})
    {
        return std::make_unique<main_window::MainNISTForm>(
            commandLineFile, main_window::MainWindowServices{&messages, &files, &links});
    }

    static QString testFile(const char* name)
    {
        return QString::fromStdString((test_support::testdata_dir() / "ansi" / name).string());
    }
    QString tempFile(const char* name) const { return QString::fromStdString((temp.path() / name).string()); }
    // The settings file a window reads at start, under the fixture's config folder; tests write it
    // before calling makeWindow.
    QString iniPath() const
    {
        return QString::fromStdString((config.path() / "Marlivox" / "Quorstel" / "Quorstel.ini").string());
    }

    // The record types whose tabs show.
    static std::set<int> visibleTypes(const main_window::MainNISTForm& window)
    {
        std::set<int> types;
        const QTabWidget* tabs = window.pageControl();
        // Hidden tabs are skipped, and so is any tab whose widget is not a RecordPage, because
        // qobject_cast then yields null.
        for (int index = 0; index < tabs->count(); ++index)
            if (tabs->isTabVisible(index))
                if (auto* page = qobject_cast<main_window::RecordPage*>(tabs->widget(index)))
                    types.insert(page->recordType());
        return types;
    }
    static int activeType(const main_window::MainNISTForm& window)
    {
        auto* page = qobject_cast<main_window::RecordPage*>(window.pageControl()->currentWidget());
        // -1 when the current tab is no record page, or when there is no current widget at all.
        return page ? page->recordType() : -1;
    }
    // A cell of a page's field grid as the view shows it, by field number.
    static QString gridValue(const main_window::MainNISTForm& window, int recordType, int fieldNumber, int column = 1)
    {
        const QTableView* grid = window.page(recordType)->fieldGrid();
        // Field numbers are mapped to view rows with viewRowOfField, so callers never count rows
        // themselves; column 1 is the value, and tests pass 0 for the code and 2 for the
        // description.
        return grid->model()->index(main_window::viewRowOfField(fieldNumber), column).data().toString();
    }
    static QStringList listItems(const main_window::MainNISTForm& window, int recordType)
    {
        QStringList items;
        const QListWidget* list = window.page(recordType)->listBox();
        // Texts in list order; the tests compare these with the IDCs as the file spells them.
        for (int row = 0; row < list->count(); ++row)
            items.append(list->item(row)->text());
        return items;
    }

    test_support::ScopedConfigHome config;  // before any window: the library reads its folder at start
    test_support::TempDir temp;
    // Tests read back what the window asked of these fakes through messages.shown, links.textEdits
    // and links.viewer.
    window_fakes::ScriptedMessages messages;
    window_fakes::ScriptedFiles files;
    window_fakes::RecordingLinks links;
};
