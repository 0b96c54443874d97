#include "image_viewer/viewer_tools.h"

#include "window_support/update_check.h"
#include "window_support/user_prompts.h"

#include <QAction>
#include <QTabWidget>

namespace image_viewer {

ViewerTools::ViewerTools(GlimmersetMainForm& window, ViewerToolsServices services)
    : QObject(&window), window_(window), location_(std::move(services.location))
{
    type8_ = new Type8ConverterPage(window_, lastGrey_);
    about_ = new ViewerAboutPage(window_, viewerSettingsLocationText(location_));
    developer_ = new ViewerDeveloperPage(window_, lastGrey_);
    readSettings();

    connect(developer_, &ViewerDeveloperPage::aboutRequested, about_, &ViewerAboutPage::AboutButtonClick);
    if (QAction* updates = window_.menuItem("MenuCheckForUpdates"))
        connect(updates, &QAction::triggered, this, [this] {
            window_support::checkForUpdates(window_support::UpdateProduct::Glimmerset, window_.messages(), &window_);
        });
    connect(&window_, &GlimmersetMainForm::closing, this, &ViewerTools::FormClose);
}

ViewerTools::~ViewerTools() = default;

void ViewerTools::readSettings()
{
    settings_ = readViewerSettings(location_.iniPath);
    window_.setZoomToolbarVisible(settings_.showZoomToolbar);
    QTabWidget* pages = window_.GlimmersetPageControl();
    pages->setTabVisible(pages->indexOf(window_.page(GlimmersetMainForm::Page::Menu)), settings_.debugGlimmerset);
}

ViewerSettings ViewerTools::currentSettings() const
{
    ViewerSettings current = settings_;
    current.showZoomToolbar = window_.zoomToolbarVisible();
    return current;
}

void ViewerTools::FormClose()
{
    settings_ = currentSettings();
    writeViewerSettings(location_, settings_);
}

}  // namespace image_viewer
