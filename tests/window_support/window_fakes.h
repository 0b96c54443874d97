/*
 * Each class implements one of the window's service interfaces. It appends every request it
 * receives to a public vector, which a test can inspect afterwards, and takes its reply from a
 * public deque that the test fills beforehand. Message boxes answer Ok and dialogs answer nothing
 * once their deque is empty. Optional callbacks run during a call, before the reply is taken, so a
 * test can act as the user would while a box or dialog is open.
 */
#pragma once
// Stand-ins for the boxes, dialogs and other windows that the main window talks to: they record
// what was asked and answer from a script.

#include "main_window/main_nist_form.h"
#include "window_support/user_prompts.h"
#include "main_window/window_links.h"

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace window_fakes {

class ScriptedMessages : public window_support::MessageBoxes {
public:
    QMessageBox::StandardButton show(const window_support::MessageRequest& request) override
    {
        shown.push_back(request);
        // onShow runs after the request is recorded and before an answer is popped, so it may push
        // to answers and decide this very call.
        if (onShow)
            onShow(request);
        if (answers.empty())
            return QMessageBox::Ok;
        const auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // The text of every recorded message, in the order the messages were shown.
    std::vector<QString> texts() const
    {
        std::vector<QString> result;
        for (const auto& request : shown)
            result.push_back(request.text);
        return result;
    }

    std::vector<window_support::MessageRequest> shown;
    std::deque<QMessageBox::StandardButton> answers;
    std::function<void(const window_support::MessageRequest&)> onShow;
};

// The next scripted answer of a dialog; Cancel once the script has run out.
template <typename Choice>
std::optional<Choice> nextAnswer(std::deque<std::optional<Choice>>& answers)
{
    std::optional<Choice> choice;
    if (!answers.empty()) {
        // A queued nullopt is returned as it is, so a script can cancel one dialog and answer the
        // next.
        choice.swap(answers.front());
        answers.pop_front();
    }
    return choice;
}

class ScriptedFiles : public window_support::FileDialogs {
public:
    std::optional<window_support::FileChoice> openFile(const window_support::FileDialogRequest& request) override
    {
        return answer(request);
    }
    std::optional<window_support::FileChoice> saveFile(const window_support::FileDialogRequest& request) override
    {
        return answer(request);
    }

    std::vector<window_support::FileDialogRequest> asked;
    std::deque<std::optional<window_support::FileChoice>> answers;

private:
    std::optional<window_support::FileChoice> answer(const window_support::FileDialogRequest& request)
    {
        asked.push_back(request);
        return nextAnswer(answers);
    }
};

class ScriptedFolders : public window_support::FolderDialogs {
public:
    std::optional<QString> chooseFolder(const window_support::FolderDialogRequest& request) override
    {
        asked.push_back(request);
        return nextAnswer(answers);
    }

    std::vector<window_support::FolderDialogRequest> asked;
    std::deque<std::optional<QString>> answers;
};

class RecordingLinks : public main_window::WindowLinks {
public:
    void ShowImageInViewer(const main_window::ViewerHandOver& handOver) override { viewer.push_back(handOver); }
    void ShowInsertTextDialog(const main_window::TextFieldEditRequest& request) override { textEdits.push_back(request); }
    // This call only counts, since the batch extractor is shown without a request to record.
    void ShowBatchExtractor() override { ++batchExtractor; }
    void ShowFingerprintHeaderDialog(const main_window::FingerprintHeaderRequest& request) override
    {
        headerDialogs.push_back(request);
        // This runs after the request is recorded, so the callback already finds it at the back of
        // headerDialogs.
        if (onHeaderDialog)
            onHeaderDialog(request);
    }

    std::vector<main_window::ViewerHandOver> viewer;
    std::vector<main_window::TextFieldEditRequest> textEdits;
    std::vector<main_window::FingerprintHeaderRequest> headerDialogs;
    // Stands in for what the dialog does while it is open.
    std::function<void(const main_window::FingerprintHeaderRequest&)> onHeaderDialog;
    int batchExtractor = 0;
};

}  // namespace window_fakes
