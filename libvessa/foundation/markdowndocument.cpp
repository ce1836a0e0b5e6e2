/*
 * Turns Markdown into HTML or pdfmake JSON with the md4c parser. For HTML, md4c's own renderer
 * does the work and the bytes it writes are only collected. For pdfmake, md_parse calls back for
 * each block, span and text run; the callbacks share one Context per conversion, where runs gather
 * in a pending array, styled by whatever blocks and spans are open at that moment. Closing a
 * paragraph, a heading or an outermost list, or meeting a hard break, hands the pending values to
 * the receiver. Unordered lists pass through a stack first, so that an inner list ends up inside
 * its parent.
 */
#include "markdowndocument.h"

#include <md4c-html.h>
#include <md4c.h>

#include <QByteArray>
#include <QDebug>

#include <exception>

// Definition order matters: Constants::paragraph reads Styles::mdParagraph, and only within one
// translation unit is the initialisation order guaranteed.
namespace Styles {
const QString mdDefault = QStringLiteral("markdownDefault");
const QString mdBold = QStringLiteral("markdownBold");
const QString mdCursive = QStringLiteral("markdownCursive");
const QString mdCursiveBold = QStringLiteral("markdownCursiveBold");
const QString mdParagraph = QStringLiteral("markdownParagraph");
// textRun() takes its upper bound for the heading level from the size of this list, so an entry
// added or removed here shifts which levels are clamped.
const QStringList headerStyles = {
    QStringLiteral("markdownHeader1"), QStringLiteral("markdownHeader2"),
    QStringLiteral("markdownHeader3"), QStringLiteral("markdownHeader4"),
    QStringLiteral("markdownHeader5"), QStringLiteral("markdownHeader5"),
};
} // namespace Styles

namespace Constants {
const QJsonObject paragraph = {
    {QStringLiteral("style"), Styles::mdParagraph},
    {QStringLiteral("text"), QStringLiteral(" ")},
};
} // namespace Constants

namespace {

// The one dialect both renderings read.
constexpr unsigned parserFlags = MD_FLAG_PERMISSIVEURLAUTOLINKS | MD_FLAG_PERMISSIVEEMAILAUTOLINKS
    | MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_PERMISSIVEWWWAUTOLINKS | MD_FLAG_TASKLISTS;

const QString hyperlinkStyle = QStringLiteral("markdownHyperlink");

// Open blocks and spans as bit sets indexed by md4c's type numbers; nesting of the same kind is
// not counted, the innermost leave clears the flag.
class OpenKinds
{
public:
    void set(int kind) { m_bits |= bit(kind); }
    void clear(int kind) { m_bits &= ~bit(kind); }
    bool contains(int kind) const { return (m_bits & bit(kind)) != 0; }

private:
    // The shift is defined only for kinds 0 to 63, which md4c's small enumerations stay well
    // within. The one has to be 64 bits wide before it is shifted.
    static quint64 bit(int kind) { return quint64(1) << kind; }
    quint64 m_bits = 0;
};

// The state of one md_pdfmake() call, passed to each callback as md4c's userdata pointer. It lives
// on that function's stack, so nothing may keep a reference to it after the parse.
struct Context
{
    OpenKinds blocks;
    OpenKinds spans;
    // Finished values that have not been emitted yet, in document order.
    QJsonArray pending;
    std::function<void(const QJsonValue&)> receiver;
    // Type of the block closed last. The start value -1 equals no md4c block type, so the first
    // paragraph gets no spacer in front.
    int lastLeftBlock = -1;
    // Left as it is when the link closes; textRun() reads it only while the link span is open.
    QString linkTarget;
    QList<QJsonArray> listStack;   // one array per open unordered list, innermost last
    int headingLevel = 1;
    // An exception from the receiver must not unwind through md4c's C frames: it is parked here, the
    // parse is aborted and the exception rethrown once md_parse has returned.
    std::exception_ptr failure;
};

void pushSpacer(Context& ctx)
{
    ctx.pending.append(Constants::paragraph);
}

// A lone value goes out as it is and several go out as one array, so the receiver has to accept
// both forms. Nothing is sent when nothing is pending.
void emitPending(Context& ctx)
{
    if (ctx.pending.isEmpty())
        return;
    const QJsonArray values = ctx.pending;
    // Emptied before the receiver runs, so the same values cannot be sent a second time.
    ctx.pending = QJsonArray();
    if (values.size() == 1)
        ctx.receiver(values.first());
    else
        ctx.receiver(values);
}

// The runs of one line become one object so that pdfmake lays them out side by side.
void compoundSpanText(Context& ctx)
{
    if (ctx.pending.size() < 2)
        return;
    // For "a **b** c" the three runs become {"text": [a, b, c]}, each keeping its own style. A
    // single run needs no wrapper and was left alone above.
    const QJsonObject joined = {{QStringLiteral("text"), ctx.pending}};
    ctx.pending = QJsonArray{joined};
}

// Each pending value becomes an entry of its own in the innermost open list. Without an open list
// the values stay pending.
void movePendingIntoList(Context& ctx)
{
    if (ctx.listStack.isEmpty())
        return;
    QJsonArray& list = ctx.listStack.last();
    for (const QJsonValue& value : qAsConst(ctx.pending))
        list.append(value);
    ctx.pending = QJsonArray();
}

// Closes the innermost list. For "- a" with "- b" nested below it, the inner call appends {"ul":
// [b]} to the outer array, giving [a, {"ul": [b]}]; only the outer call emits, as an array of the
// whole list and a spacer.
void popUnorderedList(Context& ctx)
{
    if (ctx.listStack.isEmpty())
        return;
    movePendingIntoList(ctx);
    const QJsonObject list = {{QStringLiteral("ul"), ctx.listStack.takeLast()}};
    if (!ctx.listStack.isEmpty()) {
        ctx.listStack.last().append(list);
        return;
    }
    ctx.pending.append(list);
    pushSpacer(ctx);
    emitPending(ctx);
}

void commitOrderedList(Context& ctx)
{
    // Entering the list flushed what was pending before it, so text that precedes the list does
    // not turn up among its items.
    const QJsonArray items = ctx.pending;
    ctx.pending = QJsonArray();
    pushSpacer(ctx);
    ctx.pending.append(QJsonObject{{QStringLiteral("ol"), items}});
    pushSpacer(ctx);
    emitPending(ctx);
}

// The first match decides the style: link, then heading, then emphasis. Bold inside a heading
// therefore looks like the heading, and text that is both emphasised and strong gets the cursive
// style.
QJsonObject textRun(const Context& ctx, const QString& text)
{
    if (ctx.spans.contains(MD_SPAN_A)) {
        return {{QStringLiteral("text"), text},
                {QStringLiteral("link"), ctx.linkTarget},
                {QStringLiteral("style"), hyperlinkStyle}};
    }
    if (ctx.blocks.contains(MD_BLOCK_H)) {
        // Level 3 gives index 2, "markdownHeader3". The clamp keeps the index inside the list
        // whatever level arrives.
        const int index = qBound(1, ctx.headingLevel, int(Styles::headerStyles.size())) - 1;
        return {{QStringLiteral("text"), text},
                {QStringLiteral("style"), Styles::headerStyles.at(index)}};
    }
    const QString& style = ctx.spans.contains(MD_SPAN_EM)       ? Styles::mdCursive
                           : ctx.spans.contains(MD_SPAN_STRONG) ? Styles::mdBold
                                                                : Styles::mdDefault;
    return {{QStringLiteral("style"), style}, {QStringLiteral("text"), text}};
}

void enterBlock(Context& ctx, MD_BLOCKTYPE type, const void* detail)
{
    switch (type) {
    case MD_BLOCK_UL:
        if (ctx.blocks.contains(MD_BLOCK_UL)) {
            // The text of the parent item has to reach the outer array before the new one is
            // pushed; afterwards it would land in the inner list.
            movePendingIntoList(ctx);
        } else {
            pushSpacer(ctx);
            emitPending(ctx);
        }
        ctx.listStack.append(QJsonArray());
        break;
    case MD_BLOCK_OL:
        emitPending(ctx);
        break;
    case MD_BLOCK_P:
        // Only a paragraph that directly follows another gets a spacer, so "A", blank line, "B"
        // yields A, spacer, B.
        if (ctx.lastLeftBlock == MD_BLOCK_P) {
            pushSpacer(ctx);
            emitPending(ctx);
        }
        break;
    case MD_BLOCK_H:
        ctx.headingLevel = static_cast<const MD_BLOCK_H_DETAIL*>(detail)->level;
        break;
    default:
        break;
    }
    // Set after the switch, because the list case asks whether a list was open before this one.
    // Set earlier, each list would look nested.
    ctx.blocks.set(type);
}

void leaveBlock(Context& ctx, MD_BLOCKTYPE type)
{
    switch (type) {
    case MD_BLOCK_UL:
        popUnorderedList(ctx);
        // The flag does not count nesting, so it has to stay set while an outer list is open.
        // Otherwise a second inner list would be taken for a top-level one.
        if (ctx.listStack.isEmpty())
            ctx.blocks.clear(type);
        break;
    case MD_BLOCK_OL:
        commitOrderedList(ctx);
        ctx.blocks.clear(type);
        break;
    case MD_BLOCK_H:
    case MD_BLOCK_P:
        compoundSpanText(ctx);
        emitPending(ctx);
        ctx.blocks.clear(type);
        break;
    default:
        ctx.blocks.clear(type);
        break;
    }
    ctx.lastLeftBlock = type;
}

void enterSpan(Context& ctx, MD_SPANTYPE type, const void* detail)
{
    ctx.spans.set(type);
    if (type == MD_SPAN_A) {
        const MD_ATTRIBUTE& href = static_cast<const MD_SPAN_A_DETAIL*>(detail)->href;
        // md4c's strings are not null-terminated, so the size has to be passed along. The copy is
        // needed because the runs that use the target arrive in later callbacks.
        ctx.linkTarget = QString::fromUtf8(href.text, int(href.size));
    }
}

void leaveSpan(Context& ctx, MD_SPANTYPE type)
{
    ctx.spans.clear(type);
    qDebug() << "leave_span_callback" << int(type);
}

void text(Context& ctx, MD_TEXTTYPE type, const MD_CHAR* data, MD_SIZE size)
{
    switch (type) {
    // A hard break ends the visual line: the runs so far are joined and emitted, and the following
    // text starts a new value.
    case MD_TEXT_BR:
        compoundSpanText(ctx);
        emitPending(ctx);
        break;
    case MD_TEXT_NORMAL:
    case MD_TEXT_CODE:
    case MD_TEXT_LATEXMATH:
        ctx.pending.append(textRun(ctx, QString::fromUtf8(data, int(size))));
        break;
    default:   // null characters, soft breaks, entities and raw HTML are dropped
        break;
    }
}

// Runs one step of the conversion; an exception ends the parse (non-zero) instead of unwinding
// through md4c.
template<typename Step>
int guarded(void* userdata, Step step)
{
    auto& ctx = *static_cast<Context*>(userdata);
    try {
        step(ctx);
        return 0;
    } catch (...) {
        ctx.failure = std::current_exception();
        return -1;
    }
}

int onEnterBlock(MD_BLOCKTYPE type, void* detail, void* userdata)
{
    return guarded(userdata, [&](Context& ctx) { enterBlock(ctx, type, detail); });
}

int onLeaveBlock(MD_BLOCKTYPE type, void*, void* userdata)
{
    return guarded(userdata, [&](Context& ctx) { leaveBlock(ctx, type); });
}

int onEnterSpan(MD_SPANTYPE type, void* detail, void* userdata)
{
    return guarded(userdata, [&](Context& ctx) { enterSpan(ctx, type, detail); });
}

int onLeaveSpan(MD_SPANTYPE type, void*, void* userdata)
{
    return guarded(userdata, [&](Context& ctx) { leaveSpan(ctx, type); });
}

int onText(MD_TEXTTYPE type, const MD_CHAR* data, MD_SIZE size, void* userdata)
{
    return guarded(userdata, [&](Context& ctx) { text(ctx, type, data, size); });
}

void onLog(const char* message, void*)
{
    qDebug().noquote() << QString::fromUtf8(message);
}

// md_html calls this many times with pieces of the output, each without a terminating null.
void appendHtml(const MD_CHAR* data, MD_SIZE size, void* userdata)
{
    static_cast<QByteArray*>(userdata)->append(data, int(size));
}

} // namespace

int md_pdfmake(const QString& markdown, std::function<void(const QJsonValue&)> receiver)
{
    if (!receiver) {
        qWarning() << "md_pdfmake: no receiver for the converted content, nothing parsed";
        return -1;
    }

    Context ctx;
    ctx.receiver = std::move(receiver);

    MD_PARSER parser = {};
    parser.abi_version = 0;
    parser.flags = parserFlags;
    parser.enter_block = onEnterBlock;
    parser.leave_block = onLeaveBlock;
    parser.enter_span = onEnterSpan;
    parser.leave_span = onLeaveSpan;
    parser.text = onText;
    parser.debug_log = onLog;
    parser.syntax = nullptr;

    // Named so that the bytes outlive the parse; md4c reads them in place.
    const QByteArray utf8 = markdown.toUtf8();
    const int result = md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, &ctx);
    if (ctx.failure)
        std::rethrow_exception(ctx.failure);
    // Sends what no closing block has flushed, such as the text of a code block at the end. It
    // follows the rethrow check so that a receiver that has thrown is not called again.
    emitPending(ctx);
    return result;
}

MarkdownDocument::MarkdownDocument(QObject* parent)
    : QObject(parent)
{
}

// QObject cannot be assigned, so the base part is left out on purpose and only the text is taken
// over.
MarkdownDocument& MarkdownDocument::operator=(const MarkdownDocument& other)
{
    m_markdown = other.m_markdown;
    return *this;
}

void MarkdownDocument::setMarkdown(const QString& markdown)
{
    QString hardBreaks = markdown;
    // "a\nb" becomes "a  \nb". The method expects text as typed: text read back from markdown()
    // would gain two more spaces at each line feed.
    hardBreaks.replace(QLatin1Char('\n'), QStringLiteral("  \n"));
    m_markdown = hardBreaks;
}

QString MarkdownDocument::toHtml(RawHtml rawHtml) const
{
    // With MD_FLAG_NOHTML the parser no longer recognises raw HTML, so tags arrive as ordinary
    // text and the renderer escapes them.
    const unsigned flags = parserFlags | (rawHtml == RawHtml::AsText ? unsigned(MD_FLAG_NOHTML) : 0u);
    const QByteArray utf8 = m_markdown.toUtf8();
    // The chunks are collected as bytes and decoded once, so a character that straddles two
    // chunks still decodes whole.
    QByteArray html;
    md_html(utf8.constData(), MD_SIZE(utf8.size()), appendHtml, &html, flags, MD_HTML_FLAG_SKIP_UTF8_BOM);
    return QString::fromUtf8(html);
}

QJsonArray MarkdownDocument::toPdfMake() const
{
    QJsonArray result;
    // The receiver runs only during this call, so capturing the local by reference is sound. An
    // emitted array is appended as one nested element, not flattened.
    md_pdfmake(m_markdown, [&result](const QJsonValue& value) { result.append(value); });
    return result;
}
