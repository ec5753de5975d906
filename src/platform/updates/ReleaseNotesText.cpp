/*
 * Turns release notes written in HTML-like markup into plain text, and hands notes without markup
 * back trimmed. One loop walks the notes and decides at each position whether it stands at an
 * entity, a run of text, a comment or a tag. Text goes to a writer that holds back spaces, breaks
 * and bullets until the next visible character, so nested or empty tags do not pile up blank lines
 * and the result has no trailing white space. Tags add no text of their own, only such pending
 * breaks and bullets.
 */
#include "platform/updates/ReleaseNotesText.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace platform {
namespace {

// The order of the values matters: breakText keeps the larger of two breaks, so paragraph must
// stay above line and line above none.
enum class Break { none, line, paragraph };

// What a tag does to the text around it; every other tag is simply dropped.
Break breakBefore(QStringView tag)
{
    static const QStringList paragraphs {QStringLiteral("p"), QStringLiteral("div"), QStringLiteral("ul"),
        QStringLiteral("ol"), QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"), QStringLiteral("h4"),
        QStringLiteral("h5"), QStringLiteral("h6"), QStringLiteral("table"), QStringLiteral("blockquote"),
        QStringLiteral("pre"), QStringLiteral("hr"), QStringLiteral("section"), QStringLiteral("dl")};
    static const QStringList lines {
        QStringLiteral("br"), QStringLiteral("li"), QStringLiteral("tr"), QStringLiteral("dt"), QStringLiteral("dd")};
    if (paragraphs.contains(tag)) {
        return Break::paragraph;
    }
    return lines.contains(tag) ? Break::line : Break::none;
}

// The character of an entity's name ("amp", "#39", "#x2019"), or nothing.
std::optional<QString> entityText(QStringView name)
{
    static const QHash<QString, QString> named {{QStringLiteral("amp"), QStringLiteral("&")},
        {QStringLiteral("lt"), QStringLiteral("<")}, {QStringLiteral("gt"), QStringLiteral(">")},
        {QStringLiteral("quot"), QStringLiteral("\"")}, {QStringLiteral("apos"), QStringLiteral("'")},
        {QStringLiteral("nbsp"), QStringLiteral(" ")}, {QStringLiteral("mdash"), QString(QChar(0x2014))},
        {QStringLiteral("ndash"), QString(QChar(0x2013))}, {QStringLiteral("hellip"), QString(QChar(0x2026))}};
    // Numeric form: "#x2019" is read from its third character in base 16, "#39" from its second in
    // base 10. A lone "#" leaves no digits, so the conversion fails.
    if (name.startsWith(u'#')) {
        bool ok = false;
        const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
        const uint code = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
        // Zero, values past the last Unicode code point and surrogate halves are refused. The
        // caller then writes the "&" as it stands and goes on behind it.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return std::nullopt;
        }
        const char32_t character = code;
        return QString::fromUcs4(&character, 1);
    }
    const auto found = named.find(name.toString());
    return found == named.end() ? std::nullopt : std::optional<QString>(*found);
}

// Whether a tag starts at `at`: a "<" followed by a name, "/" or "!".
bool startsTag(const QString& notes, qsizetype at)
{
    if (notes[at] != u'<' || at + 1 >= notes.size()) {
        return false;
    }
    // A "<" before a space or a digit stays text, as in "a < b".
    const QChar next = notes[at + 1];
    return next.isLetter() || next == u'/' || next == u'!';
}

bool looksLikeMarkup(const QString& notes)
{
    for (qsizetype at = notes.indexOf(u'<'); at >= 0; at = notes.indexOf(u'<', at + 1)) {
        if (startsTag(notes, at)) {
            return true;
        }
    }
    return false;
}

class PlainTextWriter
{
public:
    void text(QStringView words)
    {
        for (const QChar c : words) {
            if (c.isSpace()) {
                // White space is only remembered, so a run of it becomes one space, or nothing at
                // the start of the text or next to a break.
                m_space = true;
                continue;
            }
            // Only the strongest pending separator is written, and none before the first character
            // of the output.
            if (!m_out.isEmpty()) {
                if (m_break == Break::paragraph) {
                    m_out += QStringLiteral("\n\n");
                } else if (m_break == Break::line) {
                    m_out += u'\n';
                } else if (m_space) {
                    m_out += u' ';
                }
            }
            if (m_bullet) {
                m_out += QStringLiteral("• ");
                m_bullet = false;
            }
            m_break = Break::none;
            m_space = false;
            m_out += c;
        }
    }
    void breakText(Break kind)
    {
        if (kind != Break::none) {
            // Adjacent tags merge into the strongest break: "</p><br><p>" gives one blank line.
            // The pending space goes, since the break takes its place.
            m_break = std::max(m_break, kind);
            m_space = false;
        }
    }
    void bullet()
    {
        breakText(Break::line);
        m_bullet = true;
    }
    QString result() const { return m_out; }

private:
    QString m_out;
    Break m_break = Break::none;
    bool m_space = false;
    bool m_bullet = false;
};

}  // namespace

QString releaseNotesText(const QString& notes)
{
    if (!looksLikeMarkup(notes)) {
        // Entities are not decoded on this path: without a tag in the notes, "&amp;" stays as
        // written.
        return notes.trimmed();
    }
    PlainTextWriter writer;
    // Each search goes on from where the last one found its mark, or stops for good once
    // there is none: one pass over the notes, however they are made.
    const auto after = [&notes](qsizetype from, QStringView mark) {
        const qsizetype found = notes.indexOf(mark, from);
        return found < 0 ? notes.size() : found + mark.size();
    };
    const auto nextOf = [&notes](QChar mark, qsizetype from, qsizetype& cached) {
        // A cached position that is not behind `from` is still the next mark, because `from` only
        // grows. The length of the notes stands for "no more marks", so a missing mark is searched
        // for once.
        if (cached < from) {
            cached = notes.indexOf(mark, from);
            if (cached < 0) {
                cached = notes.size();
            }
        }
        return cached;
    };
    qsizetype nextTag = -1;
    qsizetype nextEntity = -1;
    // Behind the last ">" no tag can close, so the search for `close` below always finds one.
    // Without any ">" this is -1 and everything but entities is text.
    const qsizetype lastTagEnd = notes.lastIndexOf(u'>');
    qsizetype at = 0;
    while (at < notes.size()) {
        const QChar c = notes[at];
        if (c == u'&') {
            // The semicolon must be among the 12 characters that start with the "&". For "&amp;"
            // it is at 4: the name is the 3 characters before it, and the loop moves on by 5. "&;"
            // has it at 1 and stays text.
            const qsizetype semicolon = QStringView(notes).mid(at, 12).indexOf(u';');
            if (semicolon > 1) {
                if (const auto entity = entityText(QStringView(notes).mid(at + 1, semicolon - 1))) {
                    writer.text(*entity);
                    at += semicolon + 1;
                    continue;
                }
            }
            writer.text(QStringView(notes).mid(at, 1));
            ++at;
            continue;
        }
        if (at > lastTagEnd || !startsTag(notes, at)) {
            const qsizetype end
                = std::max(at + 1, std::min(nextOf(u'<', at + 1, nextTag), nextOf(u'&', at, nextEntity)));
            writer.text(QStringView(notes).mid(at, end - at));
            at = end;
            continue;
        }
        // Tested before ordinary tags because a comment may contain ">". One that is never closed
        // takes the rest of the notes with it.
        if (QStringView(notes).mid(at).startsWith(u"<!--")) {
            at = after(at + 4, u"-->");
            continue;
        }
        const qsizetype close = notes.indexOf(u'>', at);
        QStringView tag = QStringView(notes).mid(at + 1, close - at - 1).trimmed();
        const bool closing = tag.startsWith(u'/');
        if (closing) {
            tag = tag.mid(1);
        }
        qsizetype nameLength = 0;
        // Stops at the first space or "/", so "br/" gives "br". "!DOCTYPE html" gives an empty
        // name, which causes no break.
        while (nameLength < tag.size() && tag[nameLength].isLetterOrNumber()) {
            ++nameLength;
        }
        const QString name = tag.left(nameLength).toString().toLower();
        at = close + 1;
        // The content of these elements is code, not prose, so the position jumps to the end tag
        // and then behind its ">". Without an end tag the rest is dropped.
        if (!closing && (name == u"script" || name == u"style")) {
            at = after(at, QString(QStringLiteral("</") + name));
            at = at >= notes.size() ? at : after(at, u">");
            continue;
        }
        // "<ul><li>A</li><li>B</li></ul>" gives "• A" and "• B" on two lines: the closing li asks
        // for a line break, and the one from the next li merges with it.
        if (!closing && name == u"li") {
            writer.bullet();
        } else {
            writer.breakText(breakBefore(name));
        }
    }
    return writer.result();
}

}  // namespace platform
