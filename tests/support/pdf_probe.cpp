/*
 * Turns the output of qpdf and poppler's command-line programs into values that tests can compare.
 * The functions that take a path start a program afresh on each call and parse the text, HTML,
 * JSON or PNG it produces. text_runs() and image_placements() start no program: they parse one
 * entry of page_contents(), and text_runs() can also take the map from base_fonts() to tell
 * one-byte from two-byte text. PDF measures in points from the bottom left, so positions become
 * millimetres, flipped against a page height of 297 mm where the source counts upwards.
 */
#include "support/pdf_probe.h"

#include "support/test_support.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <stdexcept>

namespace pdf_probe {

namespace {
// A4 height, about 841.89 points. Upward y values are subtracted from it, so the results hold for
// pages of this height only.
constexpr double page_height_pt = 297.0 * points_per_mm;
}

QByteArray run_tool(const QString& program, const QStringList& args)
{
    const auto result = testing_support::run_process(program, args);
    // Any exit code but 0 throws, so callers parse only the output of a successful run. The
    // message puts stderr first, because the text is cut at 500 characters.
    if (result.exit_code != 0) {
        throw std::runtime_error(
            QStringLiteral("%1 %2 failed (exit %3; is poppler-utils/qpdf installed?): %4")
                .arg(program, args.join(QLatin1Char(' ')))
                .arg(result.exit_code)
                .arg(QString::fromUtf8(result.err + result.out).left(500))
                .toStdString());
    }
    return result.out;
}

bool structure_ok(const QString& pdf_path, QString* report)
{
    // Goes round run_tool() because a failed check is an answer here, not an exception. qpdf also
    // exits with a nonzero code for mere warnings, so those give false too.
    const auto result = testing_support::run_process(QStringLiteral("qpdf"),
                                                     {QStringLiteral("--check"), pdf_path});
    if (report)
        *report = QString::fromUtf8(result.out + result.err);
    return result.exit_code == 0;
}

int page_count(const QString& pdf_path)
{
    const QString info = QString::fromUtf8(run_tool(QStringLiteral("pdfinfo"), {pdf_path}));
    // Multiline mode lets ^ match at the "Pages:" line in the middle of the output; without such a
    // line the result is -1.
    static const QRegularExpression pages(QStringLiteral(R"(^Pages:\s+(\d+))"),
                                          QRegularExpression::MultilineOption);
    const auto match = pages.match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

QStringList page_texts(const QString& pdf_path)
{
    const QString text = QString::fromUtf8(
        run_tool(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                               pdf_path, QStringLiteral("-")}));
    QStringList pages = text.split(QLatin1Char('\f'));
    // pdftotext ends each page with a form feed, so "A\fB\f" splits into "A", "B" and an empty
    // rest, which is dropped. Only one entry goes, so a blank last page still counts: "A\f\f"
    // gives two pages.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

std::vector<Word> words(const QString& pdf_path)
{
    const QString html = QString::fromUtf8(run_tool(
        QStringLiteral("pdftotext"),
        {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf_path,
         QStringLiteral("-")}));
    // One pattern matches both page starts and words, so the matches come in document order and
    // each word belongs to the last page tag seen before it.
    static const QRegularExpression token(
        QStringLiteral(R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*?)</word>)re"));
    std::vector<Word> out;
    int page = 0;
    auto it = token.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        Word w;
        w.page = page;
        // The boxes are in points but already measured from the top left, so they are scaled and
        // not flipped.
        w.x_min = m.captured(1).toDouble() / points_per_mm;
        w.y_min = m.captured(2).toDouble() / points_per_mm;
        w.x_max = m.captured(3).toDouble() / points_per_mm;
        w.y_max = m.captured(4).toDouble() / points_per_mm;
        // The ampersand is decoded last. Done first, it would turn the escaped text "&amp;lt;"
        // into "&lt;" and then wrongly into "<".
        w.text = m.captured(5)
                     .replace(QLatin1String("&lt;"), QLatin1String("<"))
                     .replace(QLatin1String("&gt;"), QLatin1String(">"))
                     .replace(QLatin1String("&quot;"), QLatin1String("\""))
                     .replace(QLatin1String("&amp;"), QLatin1String("&"));
        out.push_back(w);
    }
    return out;
}

QStringList page_contents(const QString& pdf_path)
{
    // QDF mode writes every stream uncompressed, each page's contents behind a marker comment.
    const QByteArray qdf = run_tool(QStringLiteral("qpdf"),
                                    {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"),
                                     pdf_path, QStringLiteral("-")});
    // Latin-1 maps each byte to one character, so binary string data survives and text_runs() can
    // get the bytes back.
    const QString text = QString::fromLatin1(qdf);
    static const QRegularExpression marker(QStringLiteral(R"(%% Contents for page (\d+)\n)"));
    QStringList pages;
    auto it = marker.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        // The object's dictionary stands between the marker and its stream. The 7 skips "stream\n"
        // itself, so that the entry begins with the first content byte. Entries follow the order
        // of the markers; the page number in them is not used.
        const qsizetype start = text.indexOf(QLatin1String("stream\n"), m.capturedEnd()) + 7;
        const qsizetype end = text.indexOf(QLatin1String("endstream"), start);
        pages << text.mid(start, end - start);
    }
    return pages;
}

namespace {

// Undoes the backslash escapes of a PDF literal string, given without its outer parentheses. A
// lone backslash at the very end is kept.
QString unescape_pdf_string(const QString& raw)
{
    QString out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != QLatin1Char('\\') || i + 1 >= raw.size()) {
            out.append(raw[i]);
            continue;
        }
        const QChar next = raw[++i];
        if (next.isDigit()) {
            int value = 0;
            int digits = 0;
            // An octal escape has one to three digits: "\050" gives (0 * 8 + 5) * 8 + 0 = 40, the
            // opening parenthesis. A fourth digit is ordinary text.
            while (digits < 3 && i < raw.size() && raw[i] >= QLatin1Char('0') && raw[i] <= QLatin1Char('7')) {
                value = value * 8 + raw[i].digitValue();
                ++i;
                ++digits;
            }
            // The digit loop stops one past the escape and the for loop advances again, so without
            // this step the next character would be lost.
            --i;
            out.append(QChar(value));
        } else if (next == QLatin1Char('n')) {
            out.append(QLatin1Char('\n'));
        } else if (next == QLatin1Char('r')) {
            out.append(QLatin1Char('\r'));
        } else if (next == QLatin1Char('t')) {
            out.append(QLatin1Char('\t'));
        } else {
            // Covers the escaped parentheses and the backslash: the character stands for itself
            // and the escaping backslash is dropped.
            out.append(next);
        }
    }
    return out;
}

} // namespace

std::vector<TextRun> text_runs(const QString& page_content)
{
    // With an empty map no font counts as two-byte, so hex strings are read byte by byte.
    return text_runs(page_content, {});
}

// Walks the content line by line as a small interpreter: font, colour, spacing and position
// operators update `state`, and a show operator emits a copy of it with its text. An operator must
// fill its line exactly to be seen. Saving and restoring the graphics state is not followed, so a
// value lasts until the next operator that sets it.
std::vector<TextRun> text_runs(const QString& page_content, const QHash<QString, QString>& fonts)
{
    // Compared with the names from base_fonts(), which come without slash and subset tag; a font
    // listed here is read as one byte per character.
    static const QStringList core_fonts = {QStringLiteral("Helvetica"), QStringLiteral("Helvetica-Bold"),
                                           QStringLiteral("Helvetica-Oblique"), QStringLiteral("Helvetica-BoldOblique"),
                                           QStringLiteral("Courier"), QStringLiteral("Courier-Bold"),
                                           QStringLiteral("Courier-Oblique"), QStringLiteral("Courier-BoldOblique"),
                                           // embedded in their place, with the same single-byte codes
                                           QStringLiteral("LiberationSans"), QStringLiteral("LiberationSans-Bold"),
                                           QStringLiteral("LiberationSans-Italic"), QStringLiteral("LiberationSans-BoldItalic"),
                                           QStringLiteral("LiberationMono"), QStringLiteral("LiberationMono-Bold"),
                                           QStringLiteral("LiberationMono-Italic"), QStringLiteral("LiberationMono-BoldItalic")};
    static const QRegularExpression tf(QStringLiteral(R"(^/(\S+) ([\d.]+) Tf$)"));
    static const QRegularExpression rg(QStringLiteral(R"(^([\d.]+) ([\d.]+) ([\d.]+) rg$)"));
    static const QRegularExpression tw(QStringLiteral(R"(^([-\d.]+) Tw$)"));
    static const QRegularExpression td(QStringLiteral(R"(^([-\d.]+) ([-\d.]+) Td$)"));
    // The greedy group runs to the last ") Tj" on the line, so parentheses inside the string stay
    // part of the text.
    static const QRegularExpression tj(QStringLiteral(R"(^\((.*)\) Tj$)"));
    static const QRegularExpression hex_tj(QStringLiteral(R"(^<([0-9A-Fa-f]*)> Tj$)"));
    std::vector<TextRun> runs;
    TextRun state;
    const QStringList lines = page_content.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        QRegularExpressionMatch m;
        if ((m = tf.match(line)).hasMatch()) {
            state.font = m.captured(1);
            state.size = m.captured(2).toDouble();
        } else if ((m = rg.match(line)).hasMatch()) {
            state.r = m.captured(1).toDouble();
            state.g = m.captured(2).toDouble();
            state.b = m.captured(3).toDouble();
        } else if ((m = tw.match(line)).hasMatch()) {
            state.word_space = m.captured(1).toDouble();
        } else if ((m = td.match(line)).hasMatch()) {
            state.x = m.captured(1).toDouble() / points_per_mm;
            // Td moves relative to the start of the current line, which BT puts at the origin, so
            // the first Td of a text object gives page coordinates. A y of 769.89 points is 72
            // below the top, a baseline at about 25.4 mm.
            state.baseline = (page_height_pt - m.captured(2).toDouble()) / points_per_mm;
        } else if ((m = tj.match(line)).hasMatch()) {
            TextRun run = state;
            run.text = unescape_pdf_string(m.captured(1));
            runs.push_back(run);
        } else if ((m = hex_tj.match(line)).hasMatch()) {
            TextRun run = state;
            const QByteArray bytes = QByteArray::fromHex(m.captured(1).toLatin1());
            // A font missing from the map is treated as one-byte, just like a core font.
            const bool two_byte = fonts.contains(state.font) && !core_fonts.contains(fonts.value(state.font));
            if (two_byte) {
                // High byte first: <20AC> gives 0x20 << 8 | 0xAC, the euro sign. The casts to
                // uchar stop bytes from 0x80 up from being sign-extended over the high byte. An
                // odd last byte is ignored.
                for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
                    run.text.append(QChar(static_cast<char16_t>((static_cast<uchar>(bytes[i]) << 8)
                                                                | static_cast<uchar>(bytes[i + 1]))));
            } else {
                run.text = QString::fromLatin1(bytes);
            }
            runs.push_back(run);
        }
    }
    return runs;
}

namespace {

// Every object of the file, by "obj:N 0 R", and "trailer", as qpdf's JSON gives them.
QJsonObject all_objects(const QString& pdf_path)
{
    const QByteArray json = run_tool(QStringLiteral("qpdf"),
                                     {QStringLiteral("--json=2"), QStringLiteral("--json-key=qpdf"),
                                      pdf_path});
    // The "qpdf" value is an array with a header first and the object map second. Output that does
    // not parse gives an empty map, so lookups find nothing instead of failing.
    return QJsonDocument::fromJson(json).object().value(QLatin1String("qpdf")).toArray().at(1).toObject();
}

} // namespace

DocumentInfo document_info(const QString& pdf_path)
{
    const QJsonObject objects = all_objects(pdf_path);
    // qpdf writes a reference as the string "5 0 R" and files the object under "obj:5 0 R". A
    // missing entry yields an empty object, which leaves the fields of the result empty.
    auto dictionary = [&objects](const QJsonValue& reference) {
        return objects.value(QLatin1String("obj:") + reference.toString()).toObject().value(QLatin1String("value")).toObject();
    };
    const QJsonObject trailer = objects.value(QLatin1String("trailer")).toObject().value(QLatin1String("value")).toObject();
    DocumentInfo info;
    // Text strings come as "u:text" (or "b:hex" for binary ones).
    info.title = dictionary(trailer.value(QLatin1String("/Info"))).value(QLatin1String("/Title")).toString();
    if (info.title.startsWith(QLatin1String("u:")))
        info.title = info.title.mid(2);
    // The page mode is a PDF name, not a text string: it has no "u:" prefix and keeps its slash.
    info.page_mode = dictionary(trailer.value(QLatin1String("/Root"))).value(QLatin1String("/PageMode")).toString();
    return info;
}

std::vector<LinkAnnotation> links(const QString& pdf_path)
{
    const QJsonObject objects = all_objects(pdf_path);
    auto value_of = [&objects](const QJsonValue& reference) {
        return objects.value(QLatin1String("obj:") + reference.toString()).toObject().value(QLatin1String("value"));
    };
    // Pages in order, from the page tree.
    QStringList pages;
    const QJsonObject trailer = objects.value(QLatin1String("trailer")).toObject().value(QLatin1String("value")).toObject();
    const QJsonObject catalog = value_of(trailer.value(QLatin1String("/Root"))).toObject();
    // Walks the page tree depth first with an explicit stack, collecting the leaves as reference
    // strings.
    std::vector<QJsonValue> stack{catalog.value(QLatin1String("/Pages"))};
    while (!stack.empty()) {
        const QJsonValue node = stack.back();
        stack.pop_back();
        const QJsonObject dict = value_of(node).toObject();
        if (dict.value(QLatin1String("/Type")).toString() == QLatin1String("/Page")) {
            pages << node.toString();
            continue;
        }
        const QJsonArray kids = dict.value(QLatin1String("/Kids")).toArray();
        // Pushed in reverse because the stack gives back the last entry first: kids A, B go on as
        // B, A, and A is visited first. Page numbers depend on this order.
        for (qsizetype k = kids.size() - 1; k >= 0; --k)
            stack.push_back(kids.at(k));
    }
    auto mm = [](const QJsonValue& v) { return v.toDouble() / points_per_mm; };
    constexpr double page_height_mm = 297.0;

    std::vector<LinkAnnotation> out;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        const QJsonArray annotations = value_of(pages[p]).toObject().value(QLatin1String("/Annots")).toArray();
        for (const QJsonValue& reference : annotations) {
            // An annotation is either a reference, which JSON shows as a string, or a dictionary
            // written in place.
            const QJsonObject annotation = reference.isString() ? value_of(reference).toObject() : reference.toObject();
            if (annotation.value(QLatin1String("/Subtype")).toString() != QLatin1String("/Link"))
                continue;
            LinkAnnotation link;
            link.page = static_cast<int>(p) + 1;
            // The corners are left, bottom, right, top, in points. For [72 720 144 734.4] x and w
            // are 25.4, h is 259.08 - 254 = 5.08 and y is 297 - 259.08 = 37.92 mm.
            const QJsonArray rect = annotation.value(QLatin1String("/Rect")).toArray();
            link.x = mm(rect.at(0));
            link.w = mm(rect.at(2)) - link.x;
            link.y = page_height_mm - mm(rect.at(3));
            link.h = mm(rect.at(3)) - mm(rect.at(1));
            link.border = annotation.value(QLatin1String("/Border")).toArray();
            QJsonValue action = annotation.value(QLatin1String("/A"));
            if (action.isString())
                action = value_of(action);
            QString uri = action.toObject().value(QLatin1String("/URI")).toString();
            if (uri.startsWith(QLatin1String("u:")))
                uri = uri.mid(2);
            link.uri = uri;
            QJsonValue dest = annotation.value(QLatin1String("/Dest"));
            // A string is looked up as a reference. A named destination matches no object, so the
            // target array is empty and target_page stays 0.
            if (dest.isString())
                dest = value_of(dest);
            const QJsonArray target = dest.toArray();
            if (!target.isEmpty()) {
                // Destinations name their page by reference, compared as text with the references
                // collected above. An unknown page gives -1 + 1 = 0, the same as no target.
                link.target_page = static_cast<int>(pages.indexOf(target.at(0).toString())) + 1;
                // In [page /XYZ left top zoom] the top is at index 3; a short form such as [page
                // /Fit] leaves target_y at 0.
                if (target.size() > 3)
                    link.target_y = page_height_mm - mm(target.at(3));
            }
            out.push_back(link);
        }
    }
    return out;
}

QHash<QString, QString> base_fonts(const QString& pdf_path)
{
    const QJsonObject objects = all_objects(pdf_path);
    auto value_of = [&objects](const QString& reference) {
        return objects.value(QLatin1String("obj:") + reference).toObject().value(QLatin1String("value"));
    };
    QHash<QString, QString> fonts;
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        const QJsonObject object = it.value().toObject().value(QLatin1String("value")).toObject();
        // Fonts are gathered from all pages into one map, so a resource name used on two pages
        // must mean the same font; a later insert replaces the earlier one.
        if (object.value(QLatin1String("/Type")).toString() != QLatin1String("/Page"))
            continue;
        const QJsonObject font_dict = object.value(QLatin1String("/Resources"))
                                          .toObject()
                                          .value(QLatin1String("/Font"))
                                          .toObject();
        for (auto f = font_dict.begin(); f != font_dict.end(); ++f) {
            const QString base =
                value_of(f.value().toString()).toObject().value(QLatin1String("/BaseFont")).toString();
            // A subset's name begins with a tag of six capitals and "+", which says nothing of the face.
            QString name = base.mid(1);
            // After the slash is gone, "ABCDEF+DejaVuSans,Book" has its plus at index 6, and the
            // face begins at 7.
            if (name.size() > 7 && name.at(6) == QLatin1Char('+'))
                name = name.mid(7);
            fonts.insert(f.key().mid(1), name);
        }
    }
    return fonts;
}

QJsonArray outline(const QString& pdf_path)
{
    const QByteArray json = run_tool(QStringLiteral("qpdf"),
                                     {QStringLiteral("--json=2"), QStringLiteral("--json-key=outlines"),
                                      pdf_path});
    return QJsonDocument::fromJson(json).object().value(QLatin1String("outlines")).toArray();
}

std::vector<ImageRow> images(const QString& pdf_path)
{
    const QStringList lines =
        QString::fromUtf8(run_tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf_path}))
            .split(QLatin1Char('\n'));
    std::vector<ImageRow> rows;
    // The first two lines are the column headings and a rule of dashes.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Drops the empty last line and makes the columns read below, up to index 10, certain to
        // exist.
        if (f.size() < 12)
            continue;
        ImageRow row;
        row.page = f[0].toInt();
        row.type = f[2];
        row.width = f[3].toInt();
        row.height = f[4].toInt();
        row.color = f[5];
        row.object = f[10].toInt();
        rows.push_back(row);
    }
    return rows;
}

std::vector<QImage> extract_images(const QString& pdf_path, int page, const QString& work_dir)
{
    const QString prefix = QDir(work_dir).filePath(QStringLiteral("extracted"));
    const QString number = QString::number(page);
    run_tool(QStringLiteral("pdfimages"), {QStringLiteral("-png"), QStringLiteral("-f"), number,
                                           QStringLiteral("-l"), number, pdf_path, prefix});
    std::vector<QImage> out;
    // The pattern takes in whatever matching files the directory holds, so it must have none left
    // from another extraction. The zero-padded numbers let sorting by name keep the listing order.
    const QStringList files = QDir(work_dir).entryList({QStringLiteral("extracted-*.png")},
                                                      QDir::Files, QDir::Name);
    for (const QString& file : files)
        out.push_back(QImage(QDir(work_dir).filePath(file)));
    return out;
}

QImage render_page(const QString& pdf_path, int page, int dpi, const QString& work_dir)
{
    const QString prefix = QDir(work_dir).filePath(QStringLiteral("rendered-%1").arg(page));
    const QString number = QString::number(page);
    // With -singlefile the output is exactly prefix + ".png", with no page number added, which is
    // the name loaded below. Rendering the same page again in this directory overwrites it.
    run_tool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                          QStringLiteral("-f"), number, QStringLiteral("-l"), number,
                                          QStringLiteral("-singlefile"), pdf_path, prefix});
    return QImage(prefix + QStringLiteral(".png"));
}

QColor pixel_at(const QImage& page, int dpi, double x_mm, double y_mm)
{
    // `dpi` must be the one the page was rendered at. At 150 dpi, 20 mm is 118.11 pixels, cut down
    // to pixel 118.
    const double pixels_per_mm = dpi / 25.4;
    return page.pixelColor(static_cast<int>(x_mm * pixels_per_mm), static_cast<int>(y_mm * pixels_per_mm));
}

std::vector<Placement> image_placements(const QString& page_content)
{
    // Matches only matrices with zero skew that stand directly before the Do, on the same line or
    // the one above. Earlier transformations are not combined with them.
    static const QRegularExpression cm(QStringLiteral(
        R"(([-\d.]+) 0 0 ([-\d.]+) ([-\d.]+) ([-\d.]+) cm\s*\n?\s*/\w+ Do)"));
    std::vector<Placement> out;
    auto it = cm.globalMatch(page_content);
    while (it.hasNext()) {
        const auto m = it.next();
        Placement p;
        p.w = m.captured(1).toDouble() / points_per_mm;
        p.h = m.captured(2).toDouble() / points_per_mm;
        p.x = m.captured(3).toDouble() / points_per_mm;
        // The matrix places the bottom edge, so the flipped value is the picture's bottom and its
        // height is taken off to reach the top. With a height of 72 and y of 697.89 points: 50.8 -
        // 25.4 = 25.4 mm.
        p.y = (page_height_pt - m.captured(4).toDouble()) / points_per_mm - p.h;
        out.push_back(p);
    }
    return out;
}

} // namespace pdf_probe
