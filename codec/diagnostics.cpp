/*
 * Sends each report line either to the error stream or to the innermost MessageCapture of the
 * calling thread; captures nest as a per-thread stack, each remembering the one it replaced.
 */
#include "codec/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace codec {

namespace {

// Per thread, so that workers' lines never mix.
thread_local MessageCapture* active_capture = nullptr;

}  // namespace

MessageCapture::MessageCapture() : previous_(active_capture) { active_capture = this; }

MessageCapture::~MessageCapture() { active_capture = previous_; }

// Later lines append to the emptied text.
std::string MessageCapture::take() { return std::move(text_); }

void report_text(const char* text)
{
    if (MessageCapture* capture = active_capture)
        capture->text_ += text;
    else
        std::fputs(text, stderr);
}

void report(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    if (!active_capture) {
        std::vfprintf(stderr, format, arguments);
        va_end(arguments);
        return;
    }
    // The length pass consumes `arguments`; the copy feeds the second pass, which fills length + 1
    // bytes.
    std::va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    if (length > 0) {
        std::vector<char> line(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(line.data(), line.size(), format, again);
        report_text(line.data());
    }
    va_end(again);
}

void write_captured(const std::string& text)
{
    if (!text.empty())
        std::fputs(text.c_str(), stderr);
}

void write_error_line(const char* function, const char* item, const char* detail)
{
    // Standard output goes out first, so the error line follows what was already printed.
    std::fflush(stdout);
    if (!item)
        report("ERROR: %s\n", function);
    else if (!detail)
        report("ERROR: %s: %s\n", function, item);
    else
        report("ERROR: %s: %s: %s\n", function, item, detail);
    std::fflush(stderr);
}

}  // namespace codec
