/*
 * Creates the four tool pages over one window and carries their settings across runs. The settings
 * are read once at construction into the converter's widgets, the zoom toolbar and the Menu tab's
 * visibility, and are written back from those widgets when the window closes. One grey picture
 * member is shared by reference between the Type-8 and developer pages.
 */
#include "image_viewer/viewer_tools.h"

#include "window_support/update_check.h"
#include "window_support/user_prompts.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>

namespace image_viewer {

ViewerTools::ViewerTools(GlimmersetMainForm& window, ViewerToolsServices services)
    : QObject(&window), window_(window), location_(std::move(services.location))
{
    // With no folder dialogs given, an owned Qt one is made and kept in ownFolders_ for the
    // converter page to use.
    window_support::FolderDialogs* folders = services.folders;
    if (!folders) {
        ownFolders_ = std::make_unique<window_support::QtFolderDialogs>();
        folders = ownFolders_.get();
    }
    converter_ = new BatchConverterPage(window_, *folders);
    type8_ = new Type8ConverterPage(window_, lastGrey_);
    about_ = new ViewerAboutPage(window_, viewerSettingsLocationText(location_));
    developer_ = new ViewerDeveloperPage(window_, lastGrey_);
    // Runs after the pages exist, because it writes into the converter's widgets and shows or
    // hides the Menu tab.
    readSettings();

    connect(developer_, &ViewerDeveloperPage::aboutRequested, about_, &ViewerAboutPage::AboutButtonClick);
    if (QAction* updates = window_.menuItem("MenuCheckForUpdates"))
        connect(updates, &QAction::triggered, this, [this, updates] {
            window_support::checkForUpdates(window_support::UpdateProduct::Glimmerset, &window_, updates,
                                            window_.messages());
        });
    connect(&window_, &GlimmersetMainForm::closing, this, &ViewerTools::FormClose);
}

ViewerTools::~ViewerTools() = default;

void ViewerTools::readSettings()
{
    settings_ = readViewerSettings(location_.iniPath);
    window_.setZoomToolbarVisible(settings_.showZoomToolbar);
    converter_->IncludeSubdirectoriesCheckBox->setChecked(settings_.includeSubdirectories);
    converter_->InputDirectoryNameEdit->setText(settings_.inputDirectory);
    converter_->OutputDirectoryNameEdit->setText(settings_.outputDirectory);
    QTabWidget* pages = window_.GlimmersetPageControl();
    pages->setTabVisible(pages->indexOf(window_.page(GlimmersetMainForm::Page::Menu)), settings_.debugGlimmerset);
    window_support::warnOncePerRun(window_.messages(), &window_, settings_.unusedNotice);
}

ViewerSettings ViewerTools::currentSettings() const
{
    // Starts from the settings that were read, so the debug switch and the unused notice carry
    // over unchanged.
    ViewerSettings current = settings_;
    current.showZoomToolbar = window_.zoomToolbarVisible();
    current.includeSubdirectories = converter_->IncludeSubdirectoriesCheckBox->isChecked();
    current.inputDirectory = converter_->InputDirectoryNameEdit->text();
    current.outputDirectory = converter_->OutputDirectoryNameEdit->text();
    return current;
}

void ViewerTools::FormClose()
{
    // Stopped first, so the converter's folders and checkbox are read and written only after
    // stopNow returns.
    if (converter_->running())
        converter_->stopNow();
    settings_ = currentSettings();
    const window_support::SettingsWrite written = writeViewerSettings(location_, settings_);
    // A left-alone notice is shown once per run. A failed write to a writable location goes only
    // to the debug log, and an unwritable location says nothing here.
    if (!written.leftAlone.isEmpty())
        window_support::warnOncePerRun(window_.messages(), &window_, written.leftAlone);
    else if (!written && location_.writable)
        qWarning("Glimmerset: the settings file could not be written");
}

}  // namespace image_viewer
