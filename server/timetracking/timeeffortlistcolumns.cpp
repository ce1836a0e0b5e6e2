/*
 * Turns a list of effort maps into one map of columns, and such a map back into a JSON array of
 * objects. On the way in, an effort adds one entry to each text and reference column, and the keys
 * that fit no column are kept aside for "rest"; ReferenceIndex numbers the distinct references as
 * they turn up. On the way out, the lengths are checked before an entry is read, then an object
 * starts from its "rest" map and gets its column values on top. Both directions build their result
 * in a local and assign it last, so a false return leaves the caller's variable as it was.
 */
#include "timeeffortlistcolumns.h"

#include <QHash>
#include <QJsonObject>
#include <QtEndian>

#include <vector>

namespace AppServer {

namespace {

const QString CountKey = QStringLiteral("count");
const QString ReferencesKey = QStringLiteral("references");
const QString RestKey = QStringLiteral("rest");
const QString GuidKey = QStringLiteral("guid");
const QString TypeKey = QStringLiteral("entityType");

// Points into the variant's own storage, without copy or conversion, so the pointer is good only
// while the value lives unchanged. A number is not turned into text: it gives nullptr and its key
// ends up in "rest".
const QString* textOf(const QVariant& value)
{
    return value.userType() == QMetaType::QString ? static_cast<const QString*>(value.constData()) : nullptr;
}

// The index a map gets in the references; NoValue when it is neither empty nor a reference.
class ReferenceIndex
{
public:
    // Numbers the references in the order they first appear: for A, B, A the calls give 0, 1, 0,
    // and m_texts holds the four texts of A and B.
    qint32 indexOf(const QVariant& value)
    {
        if (value.userType() != QMetaType::QVariantMap)
            return TimeEffortListColumns::NoValue;
        const QVariantMap& map = *static_cast<const QVariantMap*>(value.constData());
        if (map.isEmpty())
            return TimeEffortListColumns::EmptyObject;
        // A third key would be lost in the columns, so a larger map is no reference and travels
        // whole in "rest".
        if (map.size() != 2)
            return TimeEffortListColumns::NoValue;
        const auto guidValue = map.constFind(GuidKey);
        const auto typeValue = map.constFind(TypeKey);
        const QString* guid = guidValue != map.cend() ? textOf(*guidValue) : nullptr;
        const QString* type = typeValue != map.cend() ? textOf(*typeValue) : nullptr;
        if (!guid || !type)
            return TimeEffortListColumns::NoValue;
        // Guids and type names hold no NUL, so the joined key names one pair only.
        const QString key = *guid + QChar(0) + *type;
        auto known = m_indexes.constFind(key);
        if (known == m_indexes.cend()) {
            // Two texts are stored per reference, so half the size before the append is the new
            // index: with four texts stored, the next pair gets 2. The insert therefore has to
            // come before m_texts grows.
            known = m_indexes.insert(key, qint32(m_texts.size() / 2));
            m_texts << *guid << *type;
        }
        return *known;
    }

    const QStringList& texts() const { return m_texts; }

private:
    // From the joined guid and type to the index; index i stands for the entries 2i and 2i + 1 of
    // m_texts.
    QHash<QString, qint32> m_indexes;
    QStringList m_texts;
};

// Four bytes in a fixed order, so the column reads the same on machines of either byte order: 5
// becomes 00 00 00 05, NoValue FF FF FF FF.
void appendIndex(QByteArray& column, qint32 index)
{
    char bytes[4];
    qToBigEndian(index, bytes);
    column.append(bytes, 4);
}

// Reads the bytes 4i to 4i + 3 without a bounds check; toArray compares the column's length with
// the count before it calls this.
qint32 indexAt(const QByteArray& column, int i)
{
    return qFromBigEndian<qint32>(column.constData() + 4 * i);
}

} // namespace

const QStringList& TimeEffortListColumns::textKeys()
{
    // The position of a key in this list is its column number k in both conversions; in the map
    // itself a column goes by its name.
    static const QStringList keys{GuidKey, QStringLiteral("startDate"), QStringLiteral("finishDate"),
                                  QStringLiteral("tag")};
    return keys;
}

const QStringList& TimeEffortListColumns::referenceKeys()
{
    static const QStringList keys{QStringLiteral("context"), QStringLiteral("creator")};
    return keys;
}

bool TimeEffortListColumns::fromObjects(const QVariantList& efforts, QVariantMap& columns)
{
    const int count = efforts.size();
    const QStringList& textNames = textKeys();
    const QStringList& referenceNames = referenceKeys();
    std::vector<QStringList> texts(textNames.size());
    std::vector<QByteArray> references(referenceNames.size());
    // A column that no effort filled is left out of the map; toArray takes a missing column as a
    // value missing from every effort.
    std::vector<bool> textUsed(texts.size(), false);
    std::vector<bool> referenceUsed(references.size(), false);
    for (QStringList& column : texts)
        column.reserve(count);
    for (QByteArray& column : references)
        column.reserve(4 * count);
    ReferenceIndex index;
    // What the columns do not carry, by effort; rare, so not copied for every effort.
    QVector<QPair<int, QVariantMap>> leftovers;
    // The keys of the current effort that a column took; cleared for the next effort.
    QStringList carried;
    for (int i = 0; i < count; ++i) {
        const QVariant& value = efforts.at(i);
        if (value.userType() != QMetaType::QVariantMap)
            return false;
        const QVariantMap& map = *static_cast<const QVariantMap*>(value.constData());
        carried.clear();
        for (std::size_t k = 0; k < texts.size(); ++k) {
            const auto found = map.constFind(textNames.at(int(k)));
            const QString* text = found != map.cend() ? textOf(*found) : nullptr;
            // The null placeholder keeps entry i of the column with effort i. The key is not added
            // to carried, so a value that is no text, or is a null text, stays in the map that
            // goes into "rest".
            if (!text || text->isNull()) {
                texts[k].append(QString());
                continue;
            }
            texts[k].append(*text);
            textUsed[k] = true;
            carried.append(found.key());
        }
        for (std::size_t k = 0; k < references.size(); ++k) {
            const auto found = map.constFind(referenceNames.at(int(k)));
            const qint32 at = found != map.cend() ? index.indexOf(*found) : NoValue;
            // Appended even for NoValue, or the indexes of the later efforts would slide to the
            // wrong effort.
            appendIndex(references[k], at);
            if (at != NoValue) {
                referenceUsed[k] = true;
                carried.append(found.key());
            }
        }
        // carried holds only keys found in this map, each once, so equal sizes mean that nothing
        // is left. An effort of "guid", "startDate" and a fitting "context" has 3 of 3 and skips
        // the copy below.
        if (carried.size() == map.size())
            continue;
        QVariantMap left = map;
        for (const QString& key : qAsConst(carried))
            left.remove(key);
        leftovers.append({i, left});
    }
    QVariantMap made{{CountKey, count}, {ReferencesKey, index.texts()}};
    for (std::size_t k = 0; k < texts.size(); ++k) {
        if (textUsed[k])
            made.insert(textNames.at(int(k)), texts[k]);
    }
    for (std::size_t k = 0; k < references.size(); ++k) {
        if (referenceUsed[k])
            made.insert(referenceNames.at(int(k)), references[k]);
    }
    if (!leftovers.isEmpty()) {
        QVariantList rest;
        rest.reserve(count);
        // "rest" is filled up to one map per effort, since its entries are found by position: with
        // five efforts and leftovers only for effort 3, it holds four empty maps and one filled
        // one.
        for (int i = 0; i < count; ++i)
            rest.append(QVariantMap());
        for (const auto& left : qAsConst(leftovers))
            rest[left.first] = left.second;
        made.insert(RestKey, rest);
    }
    columns = made;
    return true;
}

bool TimeEffortListColumns::toArray(const QVariantMap& columns, QJsonArray& efforts)
{
    // A missing "count" reads as 0; the length checks below then pass only if the columns and
    // "rest" are empty or missing, and the answer is an empty array.
    const int count = columns.value(CountKey).toInt();
    const QStringList referenceTexts = columns.value(ReferencesKey).toStringList();
    if (count < 0 || referenceTexts.size() % 2 != 0)
        return false;
    std::vector<QStringList> texts;
    for (const QString& key : textKeys()) {
        texts.push_back(columns.value(key).toStringList());
        // A missing column gives an empty list and is allowed; one that is present needs an entry
        // per effort, or at(i) below would run past its end.
        if (columns.contains(key) && texts.back().size() != count)
            return false;
    }
    std::vector<QByteArray> references;
    for (const QString& key : referenceKeys()) {
        references.push_back(columns.value(key).toByteArray());
        // Multiplied in 64 bits: from a count of 536870912 on, four times the count no longer fits
        // an int.
        if (columns.contains(key) && references.back().size() != 4 * qint64(count))
            return false;
    }
    const QVariantList rest = columns.value(RestKey).toList();
    if (columns.contains(RestKey) && rest.size() != count)
        return false;

    // Each reference made once and shared by the efforts that name it.
    QVector<QJsonObject> referenceObjects;
    referenceObjects.reserve(referenceTexts.size() / 2);
    for (int i = 0; i < referenceTexts.size(); i += 2)
        referenceObjects.append(QJsonObject{{GuidKey, referenceTexts.at(i)}, {TypeKey, referenceTexts.at(i + 1)}});

    QJsonArray array;
    for (int i = 0; i < count; ++i) {
        // What the columns do not carry converts as the generic conversion does it.
        QJsonObject object = rest.isEmpty() ? QJsonObject() : QJsonObject::fromVariantMap(rest.at(i).toMap());
        // Column values replace a value of the same key that came from "rest".
        for (std::size_t k = 0; k < texts.size(); ++k) {
            if (!texts[k].isEmpty() && !texts[k].at(i).isNull())
                object.insert(textKeys().at(int(k)), texts[k].at(i));
        }
        for (std::size_t k = 0; k < references.size(); ++k) {
            if (references[k].isEmpty())
                continue;
            const qint32 at = indexAt(references[k], i);
            // Besides the two markers no negative index is accepted: -3, or 7 with five
            // references, refuses the whole map.
            if (at == EmptyObject)
                object.insert(referenceKeys().at(int(k)), QJsonObject());
            else if (at >= 0 && at < referenceObjects.size())
                object.insert(referenceKeys().at(int(k)), referenceObjects.at(at));
            else if (at != NoValue)
                return false;
        }
        array.append(object);
    }
    efforts = array;
    return true;
}

} // namespace AppServer
