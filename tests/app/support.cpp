/*
 * Keeps reported box texts in one function-local static list; taking them hands over the list and
 * leaves it empty.
 */
#include "support.h"

#include <utility>

namespace apptest {

namespace {
QStringList& boxes()
{
    static QStringList texts;
    return texts;
}
} // namespace

void recordErrorBox(const QString& text) { boxes().append(text); }

QStringList takeErrorBoxes() { return std::exchange(boxes(), {}); }

} // namespace apptest
