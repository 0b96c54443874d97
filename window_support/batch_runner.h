#pragma once
// Batch work over a folder tree, shared by the batch extractor and the image viewer's format
// converter. Needs QtCore only; it has no widgets of its own.
//
// How a window uses it:
//   1. planBatch(request) walks the input folder once and returns the whole work list, or why it
//      refuses (no input folder, output == input, an extension item holding a path separator).
//      The list is complete before anything is written, so a run never finds its own outputs;
//      an output folder inside the input tree is left out of the walk besides.
//   2. BatchRunner::start(plan, work) runs `work` for one item per turn of the event loop (a
//      zero single-shot timer on the caller's thread): between two items the windows repaint
//      and a Stop button can be clicked. `work` returns the item's failure messages (none: done);
//      a failing item never ends the run.
//   3. progress() after every item; requestStop() only sets the flag, which the runner reads
//      before the next item; finished() is emitted exactly once per run, from one place, with
//      the summary (counts, the failing files with their messages, whether it was stopped).
//
// Extension items are matched without regard to case: "nist" takes every "*.nist", "*" takes
// every file, a wildcard inside an item works as in a folder search ("n?st"). Empty items are
// dropped. A file matched by two items is done once, under the first. Files are listed in path
// order within each item's group.
//
// Output paths: each item's output is the output folder joined with `outputName` applied to the
// item's path relative to the canonical input folder (by default that relative path itself). A
// name that is absolute, starts with "..", or would leave the output folder refuses that item
// (it appears among the summary's failures and is never given to `work`). Two inputs that map to
// one output are listed in the plan's collisions; what to do with them is the caller's choice.
// The output folder is opened once by the plan (following a link there: the user chose it) and
// every item carries it: the work makes its folders beneath it level by level without following
// links (record_library::openOutputFolder), so what the tree already holds cannot send output
// outside it. Output == input compares the two folders themselves (device and inode).
//
// Only regular files are given to `work`: a matching pipe, socket, device, dangling link or link
// loop is refused the same way, with what it is (a FIFO that nobody writes to would hold the run).
//
// The tree is listed by the system's bytes, so a name that is not UTF-8 is found like any other:
// paths keep such bytes escaped (record_library/model/native_file_names.h), and go back to the
// system through nativeFileName.

#include "codec/files/descriptor.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace window_support {

struct BatchItem {
    QString inputPath;     // absolute, under the canonical input folder
    QString relativePath;  // from the input folder, "/"-separated
    QString outputPath;    // absolute, inside the canonical output folder
    QString outputRelativePath;  // outputPath from the output folder, "/"-separated
    std::shared_ptr<const codec::Descriptor> outputFolder;  // the plan's output folder, open
};

// The files one extension item found, in the order they are done.
struct BatchGroup {
    QString extension;
    std::vector<BatchItem> items;
};

struct BatchFailure {
    QString inputPath;
    QStringList messages;
};

struct BatchCollision {
    QString outputPath;
    QStringList inputPaths;  // two or more
};

struct BatchPlan {
    QString inputFolder;   // canonical
    QString outputFolder;  // canonical
    std::shared_ptr<const codec::Descriptor> outputFolderDescriptor;  // open for the plan's life
    std::vector<BatchGroup> groups;        // one per extension item, in list order; may be empty
    std::vector<BatchFailure> refused;     // items whose output name left the output folder, or no regular file
    std::vector<BatchCollision> collisions;
    int itemCount() const;
};

struct BatchPlanRequest {
    QString inputFolder;
    QString outputFolder;  // must exist
    bool includeSubfolders = false;
    QStringList extensions;
    // Output name relative to the output folder for a relative input path; unset keeps the path.
    std::function<QString(const QString& relativeInputPath)> outputName;
};

enum class BatchPlanError {
    None,
    InputFolderMissing,
    OutputFolderMissing,
    OutputIsInput,
    ExtensionHoldsSeparator,  // `detail` names the item
};

struct BatchPlanResult {
    BatchPlanError error = BatchPlanError::None;
    QString detail;
    BatchPlan plan;
};

// The extension items a plan uses: the items without surrounding blanks, empty ones dropped.
// `badItem` gets the first item holding "/" or "\" (such an item refuses the plan), else stays empty.
QStringList cleanExtensionItems(const QStringList& items, QString& badItem);

BatchPlanResult planBatch(const BatchPlanRequest& request);

// The regular files of one folder (not of its subfolders; a link to a file counts), listed by the
// system's bytes as the walk of a plan lists them: full paths, a name that is not UTF-8 escaped, in
// no particular order.
QStringList regularFilesInFolder(const QString& folder);

// Whether `path` is `folder` itself or lies inside it (both absolute and clean).
bool isSameOrInside(const QString& path, const QString& folder);

struct BatchProgress {
    int groupIndex = 0;
    QString extension;
    int indexInGroup = 0;  // of the item just done, from 0
    int groupSize = 0;
    int percent = 0;       // (indexInGroup + 1) x 100 / groupSize, rounded down
    int done = 0;          // items done in the whole run
    int total = 0;
};

struct BatchSummary {
    int total = 0;      // items in the plan, refused ones included
    int refused = 0;    // items refused by the plan (never given to the work)
    int processed = 0;  // items given to the work
    int succeeded = 0;
    bool stopped = false;
    std::vector<BatchFailure> failures;  // refused items first, then in the order they were done
};

class BatchRunner : public QObject {
    Q_OBJECT
public:
    // The item's failure messages; an empty list means the item was done.
    using Work = std::function<QStringList(const BatchItem&)>;

    explicit BatchRunner(QObject* parent = nullptr);
    ~BatchRunner() override;

    // Starts a run; false, and nothing changes, while one is in progress. The first item is done
    // at the next turn of the event loop; a plan without items finishes there too.
    bool start(BatchPlan plan, Work work);
    // Sets the flag only; the run ends before its next item.
    void requestStop();
    // Ends the run as soon as no item is being done: at once when called between items (a window
    // closing), else right after the current item.
    void stopNow();

    bool isRunning() const { return running_; }
    bool stopRequested() const { return stopRequested_; }

signals:
    void progress(const window_support::BatchProgress& progress);
    void finished(const window_support::BatchSummary& summary);

private:
    void step();
    void finish();

    QTimer timer_;
    BatchPlan plan_;
    Work work_;
    BatchSummary summary_;
    std::size_t groupIndex_ = 0;
    std::size_t itemIndex_ = 0;
    bool running_ = false;
    bool inStep_ = false;
    bool stopRequested_ = false;
};

}  // namespace window_support
