#include "playback/panel_numbers.h"

#include "common/errorreport.h"

#include <QLocale>

#include <cerrno>
#include <locale.h>
#include <cmath>
#include <stdlib.h>
#include <limits>
#include <string>

namespace velmora::panel {

double roundHalfEven(double x)
{
    if (!std::isfinite(x)) return x;
    const double whole = std::trunc(x);
    if (std::fabs(x - whole) == 0.5) return 2.0 * std::round(x / 2.0);
    return std::round(x);
}

namespace {

int32_t checkedInt32(double x, const char* what)
{
    // The range test is written so that NaN fails it as well.
    if (!(x >= std::numeric_limits<int32_t>::min() && x <= std::numeric_limits<int32_t>::max()))
        throw VelmoraError(QStringLiteral("%1 out of range: %2").arg(QString::fromUtf8(what)).arg(x));
    return static_cast<int32_t>(x);
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t'; }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

int32_t truncToInt32(double x, const char* what) { return checkedInt32(std::trunc(x), what); }
int32_t roundToInt32(double x, const char* what) { return checkedInt32(roundHalfEven(x), what); }

std::optional<double> parseBoxNumber(const QString& text, const QString& decimalSeparator)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isBlank(text[i])) ++i;

    // The number is copied in the C form, whatever the user's separator.
    std::string plain;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-') plain += '-';
        ++i;
    }
    auto takeDigits = [&] {
        const qsizetype start = i;
        while (i < n && isDigit(text[i])) plain += char(text[i++].unicode());
        return i > start;
    };
    if (!takeDigits()) return std::nullopt;
    if (!decimalSeparator.isEmpty() && QStringView(text).mid(i).startsWith(decimalSeparator)) {
        i += decimalSeparator.size();
        plain += '.';
        if (!takeDigits()) return std::nullopt;
    }
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        plain += 'e';
        if (i < n && (text[i] == u'+' || text[i] == u'-')) plain += char(text[i++].unicode());
        if (!takeDigits()) return std::nullopt;
    }
    while (i < n && isBlank(text[i])) ++i;
    if (i != n) return std::nullopt;

    // glibc's strtod_l with the C locale: the user's locale has been handled above.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    errno = 0;
    char* end = nullptr;
    const double value = strtod_l(plain.c_str(), &end, cLocale);
    if (end != plain.c_str() + plain.size()) return std::nullopt;
    // Too large for a double is not a number; too small to tell from zero reads as zero.
    if (errno == ERANGE && std::isinf(value)) return std::nullopt;
    return value;
}

double boxNumberOrOne(const QString& text, const QString& decimalSeparator)
{
    return parseBoxNumber(text, decimalSeparator).value_or(1.0);
}

QString formatBoxNumber(double x, const QString& decimalSeparator)
{
    QString text = QString::number(x, 'g', 15);
    text.replace(u'.', decimalSeparator);
    return text;
}

QString userDecimalSeparator() { return QLocale::system().decimalPoint(); }

} // namespace velmora::panel
