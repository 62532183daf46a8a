/*
 * Turns YAML text into a tree of QVariants and back, with YAML 1.1 rules for what an unquoted word
 * means. For reading, yaml-cpp builds the nodes and convert() walks them recursively, choosing
 * scalar types by the patterns below and charging its work to one ExpansionBudget. For writing,
 * emit_node(), emit_map_entries() and emit_list_items() call one another and pass the indent down.
 * Both directions share resolve_plain_scalar(): a text that the reader would take for another type
 * is written in quotes, so that it comes back as text.
 */
#include "core/config/yaml_io.h"

#include "core/io/text_io.h"

#include <QRegularExpression>
#include <QStringList>

#include <yaml-cpp/yaml.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// yaml-cpp reports the short form "!!int" as this prefix followed by "int".
const char* const kStdTagPrefix = "tag:yaml.org,2002:";

const QRegularExpression& bool_pattern()
{
    // Only these spellings count: "Yes" is a boolean, "yEs" stays text.
    static const QRegularExpression re(
        QStringLiteral("^(?:yes|Yes|YES|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF)$"));
    return re;
}

const QRegularExpression& int_pattern()
{
    // The alternatives are binary, octal, decimal, hexadecimal and base 60. A leading zero means
    // octal, so "010" is 8, while "09" fits none of them and stays text. Base 60 must start with 1
    // to 9, so "0:30" stays text as well.
    static const QRegularExpression re(QStringLiteral(
        "^(?:[-+]?0b[0-1_]+|[-+]?0[0-7_]+|[-+]?(?:0|[1-9][0-9_]*)|[-+]?0x[0-9a-fA-F_]+"
        "|[-+]?[1-9][0-9_]*(?::[0-5]?[0-9])+)$"));
    return re;
}

const QRegularExpression& float_pattern()
{
    // A decimal point is required and an exponent must have a sign: "1.5e+3" is 1500, but "1e5"
    // and "1.5e3" stay text. format_double() writes its numbers to fit this pattern.
    static const QRegularExpression re(QStringLiteral(
        "^(?:[-+]?(?:[0-9][0-9_]*)\\.[0-9_]*(?:[eE][-+][0-9]+)?|\\.[0-9_]+(?:[eE][-+][0-9]+)?"
        "|[-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+\\.[0-9_]*|[-+]?\\.(?:inf|Inf|INF)|\\.(?:nan|NaN|NAN))$"));
    return re;
}

const QRegularExpression& null_pattern()
{
    // The empty last alternative makes an empty text a null, which is why an empty string has to
    // be written in quotes.
    static const QRegularExpression re(QStringLiteral("^(?:~|null|Null|NULL|)$"));
    return re;
}

// Timestamps stay text when read, but a text that looks like one is quoted when written, so other
// YAML readers do not turn it into a date.
const QRegularExpression& timestamp_pattern()
{
    static const QRegularExpression re(QStringLiteral(
        "^(?:[0-9]{4}-[0-9]{2}-[0-9]{2}|[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}(?:[Tt]|[ \\t]+)[0-9]{1,2}:[0-9]{2}"
        ":[0-9]{2}(?:\\.[0-9]*)?(?:[ \\t]*(?:Z|[-+][0-9]{1,2}(?::[0-9]{2})?))?)$"));
    return re;
}

// Sexagesimal "1:30:05" style reals: base 60 digits.
double sexagesimal(const QString& digits)
{
    // Only the last part can hold a fraction: "1:30.5" gives 1 * 60 + 30.5 = 90.5.
    double value = 0;
    for (const QString& part : digits.split(QLatin1Char(':')))
        value = value * 60 + part.toDouble();
    return value;
}

// The same digits as a whole number, or absent when it does not fit in 64 bits.
std::optional<qulonglong> sexagesimal_int(const QString& digits)
{
    qulonglong value = 0;
    for (const QString& part : digits.split(QLatin1Char(':'))) {
        bool ok = false;
        const qulonglong digit = part.toULongLong(&ok, 10);
        // The limit is rearranged so that the test itself cannot overflow: value * 60 + digit fits
        // exactly when value is at most (max - digit) / 60.
        if (!ok || value > (std::numeric_limits<qulonglong>::max() - digit) / 60)
            return std::nullopt;
        value = value * 60 + digit;
    }
    return value;
}

// A magnitude with a sign as a 64-bit integer, or absent when it does not fit.
std::optional<qlonglong> signed_value(qulonglong magnitude, bool negative)
{
    constexpr auto max = static_cast<qulonglong>(std::numeric_limits<qlonglong>::max());
    if (magnitude <= max)
        return negative ? -static_cast<qlonglong>(magnitude) : static_cast<qlonglong>(magnitude);
    // The lowest 64-bit integer has a magnitude one above the highest. It is returned as a
    // constant, because the cast and negation used above would not work for it.
    if (negative && magnitude == max + 1)
        return std::numeric_limits<qlonglong>::min();
    return std::nullopt;
}

// Digits of any length in `base` as a real number, for integers beyond 64 bits.
double digits_as_real(const QString& digits, int base)
{
    double value = 0;
    // Reading each digit as hexadecimal covers the smaller bases too, since their digits have the
    // same values.
    for (const QChar c : digits)
        value = value * base + QString(c).toInt(nullptr, 16);
    return value;
}

// Expects text that matches int_pattern(). Examples: "1_000" gives 1000, "-0x1F" gives -31 and
// "1:30:05" gives (1 * 60 + 30) * 60 + 5 = 5405. A number that does not fit in a signed 64-bit
// integer comes back as a Double, so callers must be ready for either type.
QVariant construct_int(QString text)
{
    // Separators go first, so that the prefix tests and the digit parsing below see digits only.
    text.remove(QLatin1Char('_'));
    bool negative = false;
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) {
        negative = text.startsWith(QLatin1Char('-'));
        text.remove(0, 1);
    }
    const double sign = negative ? -1 : 1;
    std::optional<qulonglong> magnitude;
    if (text.contains(QLatin1Char(':'))) {
        magnitude = sexagesimal_int(text);
        if (!magnitude)
            return sign * sexagesimal(text);
    } else {
        int base = 10;
        QString digits = text;
        // The two-letter prefixes are tested before the bare zero, because "0x1F" also starts with
        // a zero and would be taken for octal.
        if (text.startsWith(QLatin1String("0b")))
            base = 2, digits = text.mid(2);
        else if (text.startsWith(QLatin1String("0x")))
            base = 16, digits = text.mid(2);
        else if (text.size() > 1 && text.startsWith(QLatin1Char('0')))
            base = 8, digits = text.mid(1);
        bool ok = false;
        const qulonglong value = digits.toULongLong(&ok, base);
        if (ok)
            magnitude = value;
        else // beyond 64 bits: keep the magnitude as a real number
            return sign * digits_as_real(digits, base);
    }
    // The magnitude is present here, as both branches above return when they have none. A positive
    // 9223372036854775808 fits the unsigned type but not the signed one, and so becomes a real.
    if (const std::optional<qlonglong> value = signed_value(*magnitude, negative))
        return *value;
    return sign * static_cast<double>(*magnitude);
}

QVariant construct_float(QString text)
{
    text.remove(QLatin1Char('_'));
    // Lower case lets one comparison cover .inf, .Inf and .INF, and likewise the spellings of
    // .nan.
    const QString lower = text.toLower();
    double sign = 1;
    QString body = lower;
    if (body.startsWith(QLatin1Char('-')) || body.startsWith(QLatin1Char('+'))) {
        sign = body.startsWith(QLatin1Char('-')) ? -1 : 1;
        body.remove(0, 1);
    }
    if (body == QLatin1String(".inf"))
        return sign * std::numeric_limits<double>::infinity();
    if (body == QLatin1String(".nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (body.contains(QLatin1Char(':')))
        return sign * sexagesimal(body);
    return sign * body.toDouble();
}

// Whatever is not one of the three true words counts as false, so the text must have matched
// bool_pattern() before.
QVariant construct_bool(const QString& text)
{
    const QString lower = text.toLower();
    return lower == QLatin1String("yes") || lower == QLatin1String("true") || lower == QLatin1String("on");
}

[[noreturn]] void unsupported_tag(const std::string& tag, const YAML::Mark& mark)
{
    // yaml-cpp counts lines from 0, so 1 is added for the reader of the message.
    throw std::runtime_error(QStringLiteral("could not determine a constructor for the tag '%1' (line %2)")
                                 .arg(QString::fromStdString(tag))
                                 .arg(mark.line + 1)
                                 .toStdString());
}

// Standard tags that name plain data; returns the short name ("str", "int", ...) or empty.
QString standard_tag(const std::string& tag)
{
    if (tag.rfind(kStdTagPrefix, 0) != 0)
        return QString();
    return QString::fromStdString(tag.substr(std::char_traits<char>::length(kStdTagPrefix)));
}

// The tag decides. yaml-cpp gives "?" to a plain scalar, whose type is worked out from its text,
// and "!" to a quoted one, which stays text: 12 is a number, "12" is not. An explicit tag such as
// !!int demands that type, and text that does not fit it is an error.
QVariant construct_scalar(const YAML::Node& node)
{
    const QString text = QString::fromStdString(node.Scalar());
    const std::string& tag = node.Tag();
    if (tag == "?")
        return resolve_plain_scalar(text);
    if (tag == "!")
        return text;
    const QString kind = standard_tag(tag);
    if (kind == QLatin1String("str") || kind == QLatin1String("timestamp"))
        return text;
    if (kind == QLatin1String("null"))
        return yaml_null();
    if (kind == QLatin1String("bool") && bool_pattern().match(text).hasMatch())
        return construct_bool(text);
    if (kind == QLatin1String("int") && int_pattern().match(text).hasMatch())
        return construct_int(text);
    // "!!float 3" has no decimal point and matches only the integer pattern; it is read as an
    // integer and widened to 3.0.
    if (kind == QLatin1String("float") &&
        (float_pattern().match(text).hasMatch() || int_pattern().match(text).hasMatch()))
        return float_pattern().match(text).hasMatch() ? construct_float(text)
                                                       : QVariant(construct_int(text).toDouble());
    // The tag is known but the text does not fit it, as in "!!int abc".
    if (kind == QLatin1String("bool") || kind == QLatin1String("int") || kind == QLatin1String("float"))
        throw std::runtime_error(QStringLiteral("'%1' is not a valid %2 (line %3)")
                                     .arg(text, kind)
                                     .arg(node.Mark().line + 1)
                                     .toStdString());
    unsupported_tag(tag, node.Mark());
}

// Aliases let a few hundred bytes stand for gigabytes ("billion laughs"). Every node and every
// character of a scalar read, aliased or not, is paid from a budget that grows with the file's
// size only; a file without aliases never spends more than twice its size.
class ExpansionBudget {
public:
    // The flat part leaves room for small files: 1000 bytes allow 4 * 1000 + 100000 = 104000
    // units.
    explicit ExpansionBudget(qsizetype file_bytes) : left_(4 * file_bytes + 100000) {}
    void spend(qsizetype units)
    {
        left_ -= units;
        if (left_ < 0)
            throw std::runtime_error("the file's aliases expand to far more data than the file holds");
    }

private:
    qsizetype left_;
};

QVariant convert(const YAML::Node& node, ExpansionBudget& budget);

// A plain "<<" key (or one tagged !!merge) merges maps into the map that holds it.
bool is_merge_key(const YAML::Node& key)
{
    // A quoted "<<" has the tag "!" and therefore stays an ordinary key.
    return key.IsScalar() && key.Scalar() == "<<" && (key.Tag() == "?" || standard_tag(key.Tag()) == QLatin1String("merge"));
}

// The entries a merge key brings in: one map, or a list of maps in which earlier maps win.
QVariantMap merged_entries(const YAML::Node& value, ExpansionBudget& budget)
{
    const auto not_mergeable = [&value] {
        return std::runtime_error(QStringLiteral("the merge key '<<' needs a map or a list of maps (line %1)")
                                      .arg(value.Mark().line + 1)
                                      .toStdString());
    };
    if (value.IsMap())
        return convert(value, budget).toMap();
    if (!value.IsSequence())
        throw not_mergeable();
    // For the list [{a: 1}, {a: 2, b: 3}] the result is a = 1 and b = 3. The contains() test is
    // needed because insert() would replace the earlier value.
    QVariantMap entries;
    for (const YAML::Node& item : value) {
        if (!item.IsMap())
            throw not_mergeable();
        const QVariantMap map = convert(item, budget).toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (!entries.contains(it.key()))
                entries.insert(it.key(), it.value());
        }
    }
    return entries;
}

// An alias leads to the same node as its anchor, so that node is converted again wherever it is
// used. The budget is passed by reference to make all these visits draw on one total.
QVariant convert(const YAML::Node& node, ExpansionBudget& budget)
{
    budget.spend(1);
    const std::string& tag = node.Tag();
    switch (node.Type()) {
    case YAML::NodeType::Undefined:
    case YAML::NodeType::Null:
        // A null written without a tag can arrive with an empty tag, which the other node kinds
        // below do not accept.
        if (tag.empty() || tag == "?" || tag == "!" || standard_tag(tag) == QLatin1String("null"))
            return yaml_null();
        if (standard_tag(tag) == QLatin1String("str"))
            return QString();
        unsupported_tag(tag, node.Mark());
    case YAML::NodeType::Scalar:
        budget.spend(static_cast<qsizetype>(node.Scalar().size()));
        return construct_scalar(node);
    case YAML::NodeType::Sequence: {
        if (tag != "?" && tag != "!" && standard_tag(tag) != QLatin1String("seq"))
            unsupported_tag(tag, node.Mark());
        QVariantList list;
        list.reserve(static_cast<qsizetype>(node.size()));
        for (const YAML::Node& item : node)
            list.append(convert(item, budget));
        return list;
    }
    case YAML::NodeType::Map: {
        if (tag != "?" && tag != "!" && standard_tag(tag) != QLatin1String("map"))
            unsupported_tag(tag, node.Mark());
        QVariantMap map;
        // Merged entries are collected apart from the map's own, because a merge key may stand
        // before or after the keys that must win over it.
        QVariantMap merged;
        for (const auto& entry : node) {
            if (is_merge_key(entry.first)) {
                // Several merge keys in one map: the earlier one wins, as in a list of maps.
                const QVariantMap entries = merged_entries(entry.second, budget);
                for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
                    if (!merged.contains(it.key()))
                        merged.insert(it.key(), it.value());
                }
                continue;
            }
            if (!entry.first.IsScalar() && !entry.first.IsNull())
                throw std::runtime_error(QStringLiteral("unsupported mapping key (line %1)")
                                             .arg(entry.first.Mark().line + 1)
                                             .toStdString());
            // Keys keep their written form and are not resolved: "yes: 1" has the key "yes", not
            // true. A null key becomes the text "null".
            const QString key = entry.first.IsNull() ? QStringLiteral("null")
                                                     : QString::fromStdString(entry.first.Scalar());
            budget.spend(key.size());
            // insert() replaces, so if a key is met twice the later value stays.
            map.insert(key, convert(entry.second, budget));
        }
        // The map's own keys win over merged ones.
        for (auto it = merged.cbegin(); it != merged.cend(); ++it) {
            if (!map.contains(it.key()))
                map.insert(it.key(), it.value());
        }
        return map;
    }
    }
    return yaml_null();
}

// ---- writing ----

bool is_printable(char32_t c)
{
    if (c == 0x09 || c == 0x0A || c == 0x0D)
        return false; // written escaped, never plain
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return false;
    if (c == 0x2028 || c == 0x2029 || c == 0xFEFF || c == 0xFFFE || c == 0xFFFF)
        return false;
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    return true;
}

bool can_be_plain(const QString& text)
{
    // A reader strips blanks around a plain scalar, so they would be lost without quotes.
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return false;
    // Quotes texts such as "yes", "12" or "~", which would come back as a boolean, a number or a
    // null.
    if (resolve_plain_scalar(text).typeId() != QMetaType::QString || timestamp_pattern().match(text).hasMatch())
        return false;
    // In YAML 1.1 both have a meaning of their own; a plain "<<" key would be read back as a
    // merge.
    if (text == QLatin1String("=") || text == QLatin1String("<<"))
        return false;
    static const QString indicators = QStringLiteral("-?:,[]{}#&*!|>'\"%@`");
    // These characters start other YAML syntax, such as a list item, an anchor or a comment. A
    // text like "-x" is quoted as well, though not strictly in need of it.
    if (indicators.contains(text.front()))
        return false;
    // Inside a plain scalar, ": " or a final colon would start a map value, and " #" a comment.
    if (text.contains(QLatin1String(": ")) || text.contains(QLatin1String(" #")) || text.endsWith(QLatin1Char(':')))
        return false;
    for (char32_t c : text.toUcs4()) {
        if (!is_printable(c))
            return false;
    }
    return true;
}

QString double_quoted(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    // Goes by whole code points, so a character above 0xFFFF is handled once and not as two
    // surrogates.
    for (char32_t c : text.toUcs4()) {
        switch (c) {
        case '\\': out += QLatin1String("\\\\"); continue;
        case '"': out += QLatin1String("\\\""); continue;
        case 0x00: out += QLatin1String("\\0"); continue;
        case 0x07: out += QLatin1String("\\a"); continue;
        case 0x08: out += QLatin1String("\\b"); continue;
        case 0x09: out += QLatin1String("\\t"); continue;
        case 0x0A: out += QLatin1String("\\n"); continue;
        case 0x0B: out += QLatin1String("\\v"); continue;
        case 0x0C: out += QLatin1String("\\f"); continue;
        case 0x0D: out += QLatin1String("\\r"); continue;
        case 0x1B: out += QLatin1String("\\e"); continue;
        case 0x85: out += QLatin1String("\\N"); continue;
        case 0x2028: out += QLatin1String("\\L"); continue;
        case 0x2029: out += QLatin1String("\\P"); continue;
        default: break;
        }
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            out += QStringLiteral("\\x%1").arg(static_cast<uint>(c), 2, 16, QLatin1Char('0'));
        else if (!is_printable(c) && c <= 0xFFFF)
            out += QStringLiteral("\\u%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0'));
        else
            out += QString::fromUcs4(&c, 1);
    }
    out += QLatin1Char('"');
    return out;
}

QString format_double(double value)
{
    if (std::isnan(value))
        return QStringLiteral(".nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral(".inf") : QStringLiteral("-.inf");
    char buf[64];
    // Without a precision, to_chars writes the shortest form that reads back as the same double,
    // and it may choose an exponent: 100000 becomes "1e+05".
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    QString text = QString::fromLatin1(buf, result.ptr - buf);
    // YAML 1.1 reals need a "." and a signed exponent.
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    QString mantissa = e < 0 ? text : text.left(e);
    QString exponent = e < 0 ? QString() : text.mid(e + 1);
    // "1e+05" becomes "1.0e+05" and "1" becomes "1.0". Without the point the first would be read
    // back as text and the second as an integer.
    if (!mantissa.contains(QLatin1Char('.')))
        mantissa += QLatin1String(".0");
    if (!exponent.isEmpty() && exponent.front() != QLatin1Char('-') && exponent.front() != QLatin1Char('+'))
        exponent.prepend(QLatin1Char('+'));
    return exponent.isEmpty() ? mantissa : mantissa + QLatin1Char('e') + exponent;
}

QString format_scalar(const QVariant& value)
{
    // An unset QVariant and a YAML null are written alike, so an unset value comes back as a YAML
    // null.
    if (!value.isValid() || is_yaml_null(value))
        return QStringLiteral("null");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        return format_double(value.toDouble());
    default:
        break;
    }
    // Map keys pass through here too, so a key "12" or "null" is written in quotes.
    const QString text = value.toString();
    return can_be_plain(text) ? text : double_quoted(text);
}

bool is_map(const QVariant& v)
{
    return v.typeId() == QMetaType::QVariantMap;
}

bool is_list(const QVariant& v)
{
    return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList;
}

void emit_node(QString& out, const QVariant& value, int indent);

// Readers take a key on the entry's own line ("key: value") only up to 1024 characters; a
// longer one is written as an explicit entry ("? key" and ": value" on the next line).
constexpr qsizetype kLongestSimpleKeyBytes = 1000;

// With first_inline the first entry gets no indent, because the caller has already written "- " on
// that line; the later entries line up below it.
void emit_map_entries(QString& out, const QVariantMap& map, int indent, bool first_inline)
{
    bool first = true;
    for (auto it = map.cbegin(); it != map.cend(); ++it) { // QVariantMap iterates in sorted key order
        if (!(first && first_inline))
            out += QString(indent, QLatin1Char(' '));
        first = false;
        const QString key = format_scalar(it.key());
        // Measured in UTF-8 bytes after quoting and escaping. A text never has fewer bytes than
        // characters, so a key within this limit is also within the readers' limit.
        if (key.toUtf8().size() > kLongestSimpleKeyBytes)
            out += QStringLiteral("? ") + key + QLatin1Char('\n') + QString(indent, QLatin1Char(' ')) + QLatin1Char(':');
        else
            out += key + QLatin1Char(':');
        // The value's indent is one step deeper and is used only if the value needs lines of its
        // own.
        emit_node(out, it.value(), indent + 2);
    }
}

// "{}" or "[]" for an empty map or list, which have no block form; empty otherwise.
QString empty_collection(const QVariant& value)
{
    if (is_map(value) && value.toMap().isEmpty())
        return QStringLiteral("{}");
    if (is_list(value) && value.toList().isEmpty())
        return QStringLiteral("[]");
    return QString();
}

// A map or list inside an item starts on the line of its dash: [[1, 2]] is written as "- - 1" with
// "  - 2" below it.
void emit_list_items(QString& out, const QVariantList& list, int indent, bool first_inline)
{
    bool first = true;
    for (const QVariant& item : list) {
        if (!(first && first_inline))
            out += QString(indent, QLatin1Char(' '));
        first = false;
        out += QLatin1Char('-');
        // Tested before the kinds below, since an empty map or list would otherwise write nothing
        // after its dash, not even the line end.
        const QString empty = empty_collection(item);
        if (!empty.isEmpty()) {
            out += QLatin1Char(' ') + empty + QLatin1Char('\n');
        } else if (is_map(item)) {
            out += QLatin1Char(' ');
            emit_map_entries(out, item.toMap(), indent + 2, true);
        } else if (is_list(item)) {
            out += QLatin1Char(' ');
            emit_list_items(out, item.toList(), indent + 2, true);
        } else {
            out += QLatin1Char(' ') + format_scalar(item) + QLatin1Char('\n');
        }
    }
}

// Writes what follows "key:" — a scalar on the same line, or a nested block on the next lines.
void emit_node(QString& out, const QVariant& value, int indent)
{
    const QString empty = empty_collection(value);
    if (!empty.isEmpty()) {
        out += QLatin1Char(' ') + empty + QLatin1Char('\n');
    } else if (is_map(value)) {
        out += QLatin1Char('\n');
        emit_map_entries(out, value.toMap(), indent, false);
    } else if (is_list(value)) {
        out += QLatin1Char('\n');
        // The indent is taken back one step, so the dashes stand in the same column as the key
        // that holds the list.
        emit_list_items(out, value.toList(), indent - 2, false);
    } else {
        out += QLatin1Char(' ') + format_scalar(value) + QLatin1Char('\n');
    }
}

} // namespace

QVariant yaml_null()
{
    // This is a valid QVariant of type Nullptr, unlike the unset QVariant that stands for no
    // value. Callers can thus tell a stored null from a missing key.
    return QVariant::fromValue(nullptr);
}

bool is_yaml_null(const QVariant& value)
{
    return value.typeId() == QMetaType::Nullptr;
}

// The patterns accept or reject the whole text, so "12 px" remains text. Timestamps have no case
// here and are returned as they were written.
QVariant resolve_plain_scalar(const QString& text)
{
    if (null_pattern().match(text).hasMatch())
        return yaml_null();
    if (bool_pattern().match(text).hasMatch())
        return construct_bool(text);
    if (int_pattern().match(text).hasMatch())
        return construct_int(text);
    if (float_pattern().match(text).hasMatch())
        return construct_float(text);
    return text;
}

QVariant parse_yaml(const QByteArray& utf8)
{
    // The decoded text is not used; the call is there for its check, and yaml-cpp gets the raw
    // bytes.
    decode_utf8_strict(utf8, QStringLiteral("the file"));
    std::vector<YAML::Node> documents;
    try {
        documents = YAML::LoadAll(utf8.toStdString());
    } catch (const YAML::Exception& e) {
        // Passed on as a plain std::runtime_error, so callers need not know the types of yaml-cpp.
        throw std::runtime_error(e.what());
    }
    // Only the first document would be used and the rest lost at the next save.
    if (documents.size() > 1)
        throw std::runtime_error("the file holds more than one YAML document");
    // Empty input, or a file of comments only, has no document and counts as null.
    if (documents.empty())
        return yaml_null();
    ExpansionBudget budget(utf8.size());
    return convert(documents.front(), budget);
}

QByteArray emit_yaml(const QVariantMap& root)
{
    // A block map without entries would write nothing, and an empty file reads back as a null
    // instead of a map.
    if (root.isEmpty())
        return QByteArrayLiteral("{}\n");
    QString out;
    emit_map_entries(out, root, 0, false);
    return out.toUtf8();
}
