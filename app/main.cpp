#include "app/app_links.h"
#include "codec/confined/confined_decode.h"
#include "dialogs/editing_dialogs.h"
#include "image_viewer/glimmerset_main_form.h"
#include "image_viewer/image_formats.h"
#include "image_viewer/viewer_tools.h"
#include "dialogs/nist_batch_extractor_form.h"
#include "main_window/main_nist_form.h"

#include <QApplication>

// Creates the windows, main window first, and runs until the main window closes: the other
// windows never keep the program alive on their own.
int main(int argc, char* argv[])
{
    // The decoding process gets ready while the windows are made: the first picture does not wait
    // for it.
    confined::start_decoding_process();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorstel"));
    QApplication::setQuitOnLastWindowClosed(false);

    // The command-line file goes to the one window that opens its kind: image files to the viewer,
    // everything else to the main window. Its name is taken from argv as the system gave it (the
    // application has taken out its own options): arguments() would lose the bytes of a name that
    // is not UTF-8.
    const QString commandLineFile = app::commandLineFile(argc, argv);
    const bool forViewer = image_viewer::isViewerFileName(commandLineFile);
    app::AppLinks links;
    main_window::MainWindowServices services;
    services.links = &links;
    main_window::MainNISTForm mainWindow(forViewer ? QString() : commandLineFile, services);
    links.setMainWindow(&mainWindow);
    image_viewer::GlimmersetMainForm viewer;  // hidden until its menu entry or a hand-over shows it
    new image_viewer::ViewerTools(viewer);     // its tools pages and settings; the window owns it
    links.setImageViewer(&viewer);
    dialogs::EditingDialogs editingDialogs(mainWindow);
    links.setEditingDialogs(&editingDialogs);
    dialogs::NISTbatchExtractorForm batchExtractor(&mainWindow);
    links.setBatchExtractor(&batchExtractor);
    // The batch extractor closes with the program, so that its settings are written.
    QObject::connect(&mainWindow, &main_window::MainNISTForm::closed, &batchExtractor, [&batchExtractor] {
        if (batchExtractor.isVisible())
            batchExtractor.close();
    });
    QObject::connect(&mainWindow, &main_window::MainNISTForm::closed, &app, &QApplication::quit);
    mainWindow.show();
    if (forViewer)
        viewer.OpenCommandLineFile(commandLineFile);
    return QApplication::exec();
}
