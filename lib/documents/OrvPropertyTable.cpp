#include "OrvPropertyTable.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "OrvExchange.h"

namespace {

TOrvVariant FloatOf(const fw::PropInfo& p, double v) {
    if (p.kind == fw::PropKind::Single) return TOrvVariant(static_cast<float>(v));
    return TOrvVariant(v);
}

// The writer's default of a row as the exchange compares it; empty when the
// row has none (the value is always written).
TOrvVariant WriterDefault(const fw::PropInfo& p) {
    const std::optional<double> d = p.DocDefault();
    switch (p.kind) {
    case fw::PropKind::Single:
    case fw::PropKind::Double:
        if (!d) return {};
        return p.docIntegerDefault ? TOrvVariant(static_cast<int32_t>(*d)) : TOrvVariant(*d);
    case fw::PropKind::Integer: return d ? TOrvVariant(static_cast<int32_t>(*d)) : TOrvVariant();
    case fw::PropKind::Boolean: return d ? TOrvVariant(*d != 0) : TOrvVariant();
    case fw::PropKind::Color:
        return TOrvVariant(TOrvExchange::int2hex(static_cast<int32_t>(static_cast<int64_t>(d.value_or(0)))));
    case fw::PropKind::String: return TOrvVariant("");
    default: return {};
    }
}

int32_t Last(const fw::PropInfo& p) { return p.nameCount - 1; }

void WriteEntry(TOrvExchange& Exchange, const fw::Persistent& Object, const fw::PropInfo& p) {
    switch (p.kind) {
    case fw::PropKind::Single:
    case fw::PropKind::Double:
        Exchange.addtag(p.docKey, FloatOf(p, p.getFloat(Object)), WriterDefault(p));
        break;
    case fw::PropKind::Integer:
        Exchange.addtag(p.docKey, TOrvVariant(static_cast<int32_t>(p.getInt(Object))), WriterDefault(p));
        break;
    case fw::PropKind::Boolean: Exchange.addtag(p.docKey, TOrvVariant(p.getInt(Object) != 0), WriterDefault(p)); break;
    case fw::PropKind::Enum:
        Exchange.addtag(p.docKey, static_cast<int32_t>(p.getInt(Object)), p.names, Last(p));
        break;
    case fw::PropKind::Set:
        Exchange.addtag(p.docKey, TOrvSet(static_cast<unsigned long long>(p.getInt(Object))), p.names, Last(p));
        break;
    case fw::PropKind::Color:
        Exchange.addtag(p.docKey, TOrvVariant(TOrvExchange::int2hex(static_cast<int32_t>(p.getInt(Object)))),
                        WriterDefault(p));
        break;
    case fw::PropKind::String: Exchange.addtag(p.docKey, TOrvVariant(p.getString(Object)), WriterDefault(p)); break;
    case fw::PropKind::Component:
    case fw::PropKind::Object:
    case fw::PropKind::Event: break;
    }
}

void StoreFloat(fw::Persistent& Object, const fw::PropInfo& p, double v) {
    if (p.docReadsField && p.setFloatField) p.setFloatField(Object, v);
    else p.setFloat(Object, v);
}
void StoreInt(fw::Persistent& Object, const fw::PropInfo& p, int64_t v) {
    if (p.docReadsField && p.setIntField) p.setIntField(Object, v);
    else p.setInt(Object, v);
}

void ReadEntry(TOrvExchange& Exchange, fw::Persistent& Object, const fw::PropInfo& p) {
    const bool writers = p.docReadsWriterDefault;
    switch (p.kind) {
    case fw::PropKind::Single:
    case fw::PropKind::Double: {
        const TOrvVariant def =
            writers ? FloatOf(p, p.DocDefault().value_or(0)) : FloatOf(p, p.getFloat(Object));
        const TOrvVariant v = Exchange.getvalue(p.docKey, def);
        StoreFloat(Object, p, p.kind == fw::PropKind::Single ? double(v.AsSingle()) : v.AsDouble());
        break;
    }
    case fw::PropKind::Integer: {
        const int64_t cur = writers ? static_cast<int64_t>(p.DocDefault().value_or(0)) : p.getInt(Object);
        StoreInt(Object, p, Exchange.getvalue(p.docKey, TOrvVariant(static_cast<int32_t>(cur))).AsInteger());
        break;
    }
    case fw::PropKind::Boolean: {
        const bool cur = writers ? p.DocDefault().value_or(0) != 0 : p.getInt(Object) != 0;
        StoreInt(Object, p, Exchange.getvalue(p.docKey, TOrvVariant(cur)).AsBoolean() ? 1 : 0);
        break;
    }
    case fw::PropKind::Enum: StoreInt(Object, p, Exchange.getenums(p.docKey, p.names, Last(p))); break;
    case fw::PropKind::Set: {
        TOrvSet set;
        Exchange.getvalue(p.docKey, set, p.names, Last(p));
        const unsigned long long all = p.nameCount >= 64 ? ~0ull : (1ull << p.nameCount) - 1;
        StoreInt(Object, p, static_cast<int64_t>(set.to_ullong() & all));
        break;
    }
    case fw::PropKind::Color: {
        const int64_t cur = writers ? static_cast<int64_t>(p.DocDefault().value_or(0)) : p.getInt(Object);
        const std::string text =
            Exchange.getvalue(p.docKey, TOrvVariant(TOrvExchange::int2hex(static_cast<int32_t>(cur)))).AsString();
        StoreInt(Object, p, TOrvExchange::hex2int(text));
        break;
    }
    case fw::PropKind::String: {
        const std::string v = Exchange.getvalue(p.docKey, TOrvVariant(p.getString(Object))).AsString();
        if (p.docReadsField && p.setStringField) p.setStringField(Object, v);
        else p.setString(Object, v);
        break;
    }
    case fw::PropKind::Component:
    case fw::PropKind::Object:
    case fw::PropKind::Event: break;
    }
}

struct Walk {
    const fw::ClassInfo& base;
    const std::function<void()>& atBase;
    std::function<void(const fw::PropInfo&)> entry;
    bool writing;

    void Level(const fw::ClassInfo* level) {
        if (!level) return;
        const bool ownFirst = writing ? level->WritesOwnFirst() : level->ReadsOwnFirst();
        if (ownFirst) Own(*level);
        if (level != &base) Level(level->Parent());
        if (!ownFirst) Own(*level);
    }
    void Own(const fw::ClassInfo& level) {
        if (&level == &base && atBase) atBase();
        // Rank order, rows of a rank in declaration order; reading, the
        // rows read last after all others.
        std::vector<const fw::PropInfo*> rows;
        for (const fw::PropInfo& p : level.Table())
            if (!p.docKey.empty() && (writing || !p.docWriteOnly)) rows.push_back(&p);
        std::stable_sort(rows.begin(), rows.end(), [&](const fw::PropInfo* a, const fw::PropInfo* b) {
            const bool lastA = !writing && a->docReadLast, lastB = !writing && b->docReadLast;
            if (lastA != lastB) return lastB;
            return a->docRank < b->docRank;
        });
        for (const fw::PropInfo* p : rows) entry(*p);
    }
};

} // namespace

void OrvWriteTable(TOrvExchange& Exchange, const fw::Persistent& Object, const fw::ClassInfo& Base,
                   const std::function<void()>& AtBase) {
    Walk walk{Base, AtBase, [&](const fw::PropInfo& p) { WriteEntry(Exchange, Object, p); }, true};
    walk.Level(&Object.ClassType());
}

void OrvReadTable(TOrvExchange& Exchange, fw::Persistent& Object, const fw::ClassInfo& Base,
                  const std::function<void()>& AtBase) {
    Walk walk{Base, AtBase, [&](const fw::PropInfo& p) { ReadEntry(Exchange, Object, p); }, false};
    walk.Level(&Object.ClassType());
}
