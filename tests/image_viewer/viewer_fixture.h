/*
 * Shared base for the viewer tests: each test gets a fresh viewer wired to scripted message boxes
 * and file dialogs, plus helpers that build paths into the shared test data, the fixtures and a
 * per-test temporary folder. Dialog answers are queued in `files` before the click that asks for
 * them.
 */
#pragma once
// A viewer window over a private settings folder and a temporary folder, with scripted boxes and
// dialogs, and the helpers its tests share.

#include "tests/window_support/window_fakes.h"

#include "image_viewer/glimmerset_main_form.h"
#include "image_viewer/wsq_properties_form.h"

#include "codec/codec_settings.h"
#include "record_library/images/raw_side_file.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QListWidget>
#include <QPushButton>

#include <memory>
#include <ostream>

// googletest uses these overloads to print QString and QSize values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QSize& size, std::ostream* out) { *out << size.width() << " x " << size.height(); }

class ViewerTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // Clears codec state a previous test may have left, before the new viewer reads it.
        codec::reset_codec_state();
        record_library::resetRawImageWork();
        // The viewer holds the addresses of `messages` and `files`; `viewer` is declared last, so
        // it is destroyed before them.
        viewer = std::make_unique<image_viewer::GlimmersetMainForm>(image_viewer::ViewerServices{&messages, &files});
        viewer->resize(800, 600);
    }
    void TearDown() override { codec::reset_codec_state(); }

    static QString shared(const char* relative)
    {
        return QString::fromStdString((test_support::testdata_dir() / relative).string());
    }
    static QString fixture(const char* relative)
    {
        return QString::fromStdString((test_support::fixtures_dir() / relative).string());
    }
    QString tempFile(const QString& name) const
    {
        return QString::fromStdString((temp.path() / name.toStdString()).string());
    }
    // The Open dialog answers with `fileName`.
    void openThroughDialog(const QString& fileName)
    {
        files.answers.push_back(window_support::FileChoice{fileName, 1});
        viewer->OpenButtonClick();
    }
    void saveThroughDialog(const QString& fileName, int code)
    {
        files.answers.push_back(window_support::FileChoice{fileName, code});
        viewer->SaveButtonClick();
    }

    test_support::ScopedConfigHome config;
    test_support::TempDir temp;
    window_fakes::ScriptedMessages messages;
    window_fakes::ScriptedFiles files;
    std::unique_ptr<image_viewer::GlimmersetMainForm> viewer;
};
