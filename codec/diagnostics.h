#pragma once
// Where the codec's message lines ("ERROR : ...") go: the error stream, or, while a
// MessageCapture lives on the calling thread, its text. A decode run on a worker thread captures
// its lines so that they can be written out in the order the pictures stand in their file.

#include <string>

namespace codec {

void report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void report_text(const char* text);

// Takes the lines of this thread from its construction to its destruction (captures nest).
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    // The lines so far, handed over.
    std::string take();

private:
    friend void report_text(const char* text);
    std::string text_;
    MessageCapture* previous_;
};

// Writes captured lines to the error stream.
void write_captured(const std::string& text);

// The short line of the operations that report a failure without a status: standard output
// flushed, then "ERROR: function\n", "ERROR: function: item\n" or "ERROR: function: item: detail\n"
// (as many parts as are given) reported like every codec line, then the error stream flushed.
void write_error_line(const char* function, const char* item = nullptr, const char* detail = nullptr);

}  // namespace codec
