#pragma once
// Feeds an update server's answer to an UpdateResponseReader as the fetch does, in reads of at
// most what the reader wants, then the close; shared by the tests and the fuzz target.

#include "window_support/update_check.h"

#include <algorithm>
#include <cstdlib>

namespace read_answer {

struct Ending {
    window_support::UpdateResponseReader::Step step;
    QByteArray body;      // when the step is Body
    QByteArray location;  // when the step is Redirect
};

// `piece(n)` bounds the n-th read (0: no bound but the reader's), as a socket's chunks would.
template <typename Piece>
Ending readAnswer(const QByteArray& answer, qint64 maxHeadBytes, qint64 maxBodyBytes, Piece piece)
{
    using Step = window_support::UpdateResponseReader::Step;
    window_support::UpdateResponseReader reader(maxHeadBytes, maxBodyBytes);
    Step step = Step::More;
    qsizetype at = 0;
    for (int n = 0; step == Step::More && at < answer.size(); ++n) {
        qint64 length = std::min<qint64>(reader.wanted(), answer.size() - at);
        if (const qint64 most = piece(n); most > 0)
            length = std::min(length, most);
        if (length <= 0)
            std::abort();  // the reader wants nothing while it says More
        step = reader.take(answer.mid(at, length));
        at += length;
    }
    if (step == Step::More)
        step = reader.ended();
    return {step, step == Step::Body ? reader.body() : QByteArray(),
            step == Step::Redirect ? reader.location() : QByteArray()};
}

}  // namespace read_answer
