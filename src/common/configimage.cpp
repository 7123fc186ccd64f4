/*
 * Converts a TR configuration between its elements and the 32-byte F and E images, judges it
 * against the definition's rules, and reads and writes it as a record or an XML document. The
 * state lives in the TConfig passed in; the one exception is the transfer count hook. Loading a
 * document or the defaults changes only the elements, so BuildConfigBytes must run before the
 * images are compared or sent. Loading a record changes only the images, and ApplyBytesToElements
 * carries them back. The check byte covers the other 31 bytes and is therefore computed last.
 */
#include "common/configimage.h"

#include "common/ansitext.h"
#include "common/kro.h"
#include "common/texthelpers.h"
#include "common/xmlelement.h"

#include <QDir>

#include <algorithm>
#include <utility>

namespace {

constexpr int kMaxPasswordText = 254;
constexpr int kImageSize = 32;

// The image an element lives in; none for the other memories and for read-only E-image elements
// when writing.
TByte* ImageOf(TConfig& config, const TElementCnfg& e, bool writing) {
    // Memory 1 is the F image and memory 0 the E image. The caller skips an element when this
    // returns null, so a read-only E element never reaches DataE through BuildConfigBytes.
    if (e.Memory == 1)
        return &config.DataF;
    if (e.Memory == 0 && !(writing && e.ReadOnly))
        return &config.DataE;
    return nullptr;
}

// The reading side takes the two images as arguments, so IsConfigChanged can look up the same
// element in the current and in the reference images. Read-only E elements are included here.
const TByte* ImageOf(const TConfig& config, const TByte& f, const TByte& e_, const TElementCnfg& e) {
    (void)config;
    if (e.Memory == 1)
        return &f;
    if (e.Memory == 0)
        return &e_;
    return nullptr;
}

// Each kind keeps its address in a field of its own. Kinds without a place in an image give -1,
// which Inside rejects, so such an address reads as zero and writes nothing.
int AddressOf(const TElementCnfg& e) {
    switch (e.TypeV) {
    case ConfigBit:
        return e.Bit_Address;
    case ConfigBits:
        return e.Bits_Address;
    case ConfigByte:
        return e.Byte_Address;
    case ConfigBytes:
        return e.Bytes_Address;
    case ConfigInt:
        return e.Int_Address;
    case ConfigFrameCheck:
        return e.FrameCheck_Address;
    case ConfigEditPwd:
        return e.EditPwd_Address;
    default:
        return -1;
    }
}

// The index is cut to 0..7 so the shift stays within one byte: index 3 gives 0x08. The dual
// channel element covers bits 0 and 1 together, whatever its index says.
uint8_t BitMask(const TElementCnfg& e) {
    return e.ID == ConfigId::DualChannel ? 3 : uint8_t(1u << (e.Bit_Index & 7));
}

// The definitions keep each element inside its image; a damaged one writes nothing outside it.
bool Inside(int address, int size = 1) {
    return address >= 0 && size >= 0 && address + size <= kImageSize;
}

// Stores the low byte first: 0x1234 with size 2 at address 4 puts 0x34 in byte 4 and 0x12 in byte
// 5. Bytes from the first one outside the image onwards are dropped.
void WriteNumber(TByte& image, int address, uint64_t value, int size) {
    size = std::min(size, 8);
    for (int i = 0; i < size && Inside(address + i); ++i)
        image[size_t(address + i)] = uint8_t(value >> (8 * i));
}

// The counterpart of WriteNumber. It walks from the highest byte down, so 0x34, 0x12 reads as
// 0x1234. A null image or a byte outside it contributes zero, so the result is defined for every
// element.
uint64_t ReadNumber(const TByte* image, int address, int size) {
    uint64_t v = 0;
    size = std::min(size, 8);
    for (int i = size - 1; i >= 0; --i)
        v = v << 8 | (image && Inside(address + i) ? image->at(size_t(address + i)) : 0);
    return v;
}

uint8_t ByteAt(const TByte* image, int address) {
    return image && Inside(address) ? image->at(size_t(address)) : 0;
}

// Several bit elements can share one byte, so their changes are merged under one key. Bit 0
// switched on (value 0x01, mask 0x01) and bit 3 switched off (value 0, mask 0x08) give value 0x01,
// mask 0x09: the mask is what tells a cleared bit from an untouched one.
void AddChange(TConfig& config, int key, uint8_t value, uint8_t mask) {
    auto it = config.CfgKROByte.find(key);
    if (it == config.CfgKROByte.end()) {
        config.CfgKROByte.insert(key, TCfgKROByte{value, mask});
        return;
    }
    it->Value |= value;
    it->Mask |= mask;
}

// An element counts as set for the rules when its bit, or its list's byte, is not zero.
bool ElementSet(const TConfig& config, int id) {
    // Uses the element's value, not the images, so the rules can be checked before the images are
    // built. An id the definition lacks counts as not set, as does an element of any other kind.
    const auto it = config.Element.constFind(id);
    if (it == config.Element.constEnd())
        return false;
    switch (it->TypeV) {
    case ConfigBit:
        return it->Bit_Value;
    case ConfigBits:
        return it->Bits_Value != 0;
    default:
        return false;
    }
}

// Shared by the conflict and invalid rules: with the trigger set, none of the listed elements may
// be set. Trigger 5 with the list "7,9" fails as soon as 5 and 7 are both set.
bool ExclusiveRulesHold(const TConfig& config, const QList<TRule>& rules) {
    for (const TRule& rule : rules) {
        QList<int> ids;
        // The list is parsed before the trigger is tested, so an unreadable list fails the check
        // even when its rule would not apply.
        if (!RuleIds(rule.Text, ids))
            return false;
        if (!ElementSet(config, rule.ID))
            continue;
        for (int id : ids)
            if (ElementSet(config, id))
                return false;
    }
    return true;
}

void CopyValue(TElementCnfg& e, const TCnfgValue& v, bool withNote) {
    // The kind of the incoming value, not that of the element, selects the field. A value that
    // never got a kind matches no case that copies, and the element keeps what it had.
    switch (v.TypeV) {
    case ConfigBit:
        e.Bit_Value = v.Bit_Value;
        break;
    case ConfigBits:
        e.Bits_Value = v.Bits_Value;
        break;
    case ConfigByte:
        e.Byte_Value = v.Byte_Value;
        break;
    case ConfigBytes:
        e.Bytes_Value = v.Bytes_Value;
        break;
    case ConfigInt:
        e.Int_Value = v.Int_Value;
        break;
    case ConfigFrameCheck:
        e.FrameCheck_Value = v.FrameCheck_Value;
        break;
    case ConfigMemo:
        // Defaults are applied without the note, so going back to them keeps the text the user
        // wrote.
        if (withNote)
            e.MemoValue = v.MemoValue;
        break;
    case ConfigEditPwd:
        e.EditPwd_Value = v.EditPwd_Value.left(kMaxPasswordText);
        break;
    default:
        break;
    }
}

// Flattens a value to one byte so that a password's format can be tested for zero whichever
// numeric kind it was stored as. Text and multi-byte kinds give 0.
uint8_t ValueByte(const TCnfgValue& v) {
    switch (v.TypeV) {
    case ConfigBit:
        return v.Bit_Value ? 1 : 0;
    case ConfigBits:
        return v.Bits_Value;
    case ConfigByte:
        return v.Byte_Value;
    case ConfigFrameCheck:
        return v.FrameCheck_Value ? 1 : 0;
    case ConfigInt:
        return uint8_t(v.Int_Value);
    default:
        return 0;
    }
}

// Ids 300 to 305 and 310. ApplyDefaultValues skips these when asked to keep the security settings.
bool IsSecurityElement(int id) {
    return (id >= ConfigId::AccessPasswordOn && id <= ConfigId::UserKey) || id == ConfigId::SecurityTab;
}

// A function-local static is created on first use, so the hook can be set or raised at any time
// without depending on the order in which static objects are initialised.
std::function<void()>& TransferCountHook() {
    static std::function<void()> hook;
    return hook;
}

} // namespace

void BuildConfigBytes(TConfig& config, bool* restartNeeded) {
    // Bits are only ever OR-ed in below, so without this reset a bit switched off since the last
    // build would stay set.
    config.DataF.fill(0);
    config.DataE.fill(0);
    config.CfgKROByte.clear();
    const bool selective = config.Selective;
    if (selective && restartNeeded)
        *restartNeeded = false;
    // Has a side effect: besides answering whether the element goes into CfgKROByte, it raises the
    // restart flag. The callers therefore test it last, after the address and id conditions, so an
    // element that is left out cannot ask for a restart.
    auto changed = [&](const TElementCnfg& e) {
        if (!selective || !e.Modifi)
            return false;
        if (e.Restart && restartNeeded)
            *restartNeeded = true;
        return true;
    };
    for (const TElementCnfg& e : std::as_const(config.Element)) {
        // Passwords and the note are handled before the image lookup because they go to fields of
        // their own and have no byte in either image.
        if (e.TypeV == ConfigEditPwd) {
            if (e.ID != ConfigId::AccessPassword && e.ID != ConfigId::UserKey)
                continue;
            TPWDByte& secret = e.ID == ConfigId::AccessPassword ? config.PWDAccess : config.PWDUser;
            try {
                // A size of 32 selects hexadecimal input, any other size plain characters;
                // ApplyConfigValues sets the size from the format element.
                StrToPassword(e.EditPwd_Size == 32, StringToAnsi(e.EditPwd_Value), secret);
            } catch (const std::exception&) {
                // Every failure of the conversion becomes the one type callers catch. The images
                // are only partly filled at this point, so they must not be used after the
                // exception.
                throw EConfigSecret();
            }
            continue;
        }
        if (e.TypeV == ConfigMemo) {
            config.MemoDescript = e.MemoValue;
            continue;
        }
        TByte* image = ImageOf(config, e, true);
        if (!image)
            continue;
        const int a = AddressOf(e);
        switch (e.TypeV) {
        case ConfigBit: {
            if (!Inside(a))
                break;
            const uint8_t mask = BitMask(e);
            if (e.Bit_Value)
                (*image)[size_t(a)] |= mask;
            // E image bits are recorded under key 32, just past the F image's addresses 0 to 31,
            // so the two cannot collide in the map.
            if (changed(e))
                AddChange(config, image == &config.DataE ? kCfgKRORFPGMKey : a, e.Bit_Value ? mask : 0, mask);
            break;
        }
        case ConfigBits:
            if (!Inside(a))
                break;
            (*image)[size_t(a)] = e.Bits_Value;
            // The password format elements do get their byte in the image, but are kept out of the
            // change map and cannot request a restart. Other whole-byte values use the mask 0xFF,
            // since all eight bits are replaced.
            if (e.ID != ConfigId::AccessPasswordFormat && e.ID != ConfigId::UserKeyFormat && changed(e))
                AddChange(config, a, e.Bits_Value, 0xFF);
            break;
        case ConfigByte:
            if (!Inside(a))
                break;
            (*image)[size_t(a)] = e.Byte_Value;
            if (changed(e))
                AddChange(config, a, e.Byte_Value, 0xFF);
            break;
        case ConfigFrameCheck:
            if (Inside(a))
                (*image)[size_t(a)] = e.FrameCheck_Value ? 1 : 0;
            break;
        case ConfigBytes:
            WriteNumber(*image, a, uint64_t(e.Bytes_Value), e.Bytes_Size);
            break;
        case ConfigInt:
            // Going through uint32_t stops sign extension: -1 is written as four 0xFF bytes, and
            // with a size above 4 the further bytes are zero.
            WriteNumber(*image, a, uint32_t(e.Int_Value), e.Int_Size);
            break;
        default:
            break;
        }
    }
}

// Call this after the images were filled from outside, by a record or the Data page's rows. It
// overwrites values the user has edited but not yet built into the images.
void ApplyBytesToElements(TConfig& config) {
    for (TElementCnfg& e : config.Element) {
        const TByte* image = ImageOf(config, config.DataF, config.DataE, e);
        const int a = AddressOf(e);
        switch (e.TypeV) {
        case ConfigBit: {
            const uint8_t b = ByteAt(image, a);
            // The external EEPROM element is set when either of two bits is, so 0x20, 0x40 and
            // 0x60 all read as true. Other bit elements test the single bit at their index.
            e.Bit_Value = e.ID == ConfigId::ExternalEeprom ? (b & 0x60) != 0 : (b >> (e.Bit_Index & 7)) & 1;
            break;
        }
        case ConfigBits:
            // The format of a password belongs to the text in its edit field, which the images do
            // not hold, so both keep their values here.
            if (e.ID != ConfigId::AccessPasswordFormat && e.ID != ConfigId::UserKeyFormat)
                e.Bits_Value = ByteAt(image, a) & e.Bits_Mask;
            break;
        case ConfigByte:
            e.Byte_Value = ByteAt(image, a);
            break;
        case ConfigBytes:
            e.Bytes_Value = int64_t(ReadNumber(image, a, e.Bytes_Size));
            break;
        case ConfigInt:
            // Limited to four bytes to fit the field. Four 0xFF bytes give -1, but two give 65535,
            // as a shorter number is not sign-extended.
            e.Int_Value = int32_t(uint32_t(ReadNumber(image, a, std::min<int>(e.Int_Size, 4))));
            break;
        case ConfigMemo:
            e.MemoValue = config.MemoDescript;
            break;
        default:
            break;
        }
    }
}

// Compares images rather than element values, so an edit shows up only after BuildConfigBytes.
// Frame checks are the exception and are compared by value.
bool IsConfigChanged(const TConfig& config, bool fileOpen) {
    for (const TElementCnfg& e : config.Element) {
        const TByte* now = ImageOf(config, config.DataF, config.DataE, e);
        const TByte* old = ImageOf(config, config.OldDataF, config.OldDataE, e);
        const int a = AddressOf(e);
        switch (e.TypeV) {
        case ConfigBit:
            // The channels marker and the external EEPROM element never count as a change. A null
            // image means the element lives in another memory and has nothing to compare.
            if (e.ID == ConfigId::ChannelsMarker || e.ID == ConfigId::ExternalEeprom || !now)
                break;
            if ((ByteAt(now, a) ^ ByteAt(old, a)) & BitMask(e))
                return true;
            break;
        case ConfigBits:
            if (e.ID == ConfigId::AccessPasswordFormat || e.ID == ConfigId::UserKeyFormat || !now)
                break;
            if ((ByteAt(now, a) & e.Bits_Mask) != (ByteAt(old, a) & e.Bits_Mask))
                return true;
            break;
        case ConfigByte:
            if (now && ByteAt(now, a) != ByteAt(old, a))
                return true;
            break;
        case ConfigBytes:
        case ConfigInt: {
            const int size = e.TypeV == ConfigBytes ? e.Bytes_Size : e.Int_Size;
            for (int i = 0; now && i < size; ++i)
                if (ByteAt(now, a + i) != ByteAt(old, a + i))
                    return true;
            break;
        }
        case ConfigFrameCheck: {
            // In selective editing a frame check is not looked at at all. Otherwise an id missing
            // from the reference counts as off, so only a frame check that is switched on differs
            // from it.
            if (config.Selective)
                break;
            const QMap<int32_t, TCnfgValue>& reference = fileOpen ? config.Values : config.DefaultValues;
            const auto it = reference.constFind(e.ID);
            const bool was = it != reference.constEnd() && it->FrameCheck_Value;
            if (e.FrameCheck_Value != was)
                return true;
            break;
        }
        default:
            break;
        }
    }
    return false;
}

bool ApplyConfigValues(TConfig& config) {
    // Values for ids the definition does not know are ignored. On an ID mismatch the loop stops,
    // and elements handled before it already hold their new values.
    for (auto v = config.Values.cbegin(); v != config.Values.cend(); ++v) {
        auto it = config.Element.find(v.key());
        if (it == config.Element.end())
            continue;
        if (it->ID != v.key())
            return false;
        CopyValue(*it, *v, true);
        if (v->TypeV == ConfigEditPwd &&
            (v.key() == ConfigId::AccessPassword || v.key() == ConfigId::UserKey)) {
            // The input format is the value of the element one id lower: characters or hex digits.
            const auto format = config.Values.constFind(v.key() - 1);
            // For 302 the format is element 301, for 305 it is 304. A non-zero format means 16
            // characters; zero, or no format in the file, means 32 hexadecimal digits.
            it->EditPwd_Size = format != config.Values.constEnd() && ValueByte(*format) != 0 ? 16 : 32;
        }
    }
    return true;
}

void ApplyDefaultValues(TConfig& config, uint8_t band, int moduleType, bool keepSecurity) {
    // Elements without a default keep their current value.
    for (const TCnfgValue& d : std::as_const(config.DefaultValues)) {
        auto it = config.Element.find(d.ID);
        if (it == config.Element.end() || (keepSecurity && IsSecurityElement(d.ID)))
            continue;
        TElementCnfg& e = *it;
        // The plain default goes in first so that the cases below can override it for the band and
        // the module type.
        CopyValue(e, d, false);
        switch (d.ID) {
        case ConfigId::RXFilter:
            if (moduleType < 8 || moduleType > 12)
                e.Byte_Value = 5;
            break;
        case ConfigId::RFBand:
            e.Bits_Value = band;
            break;
        case ConfigId::ChannelA:
            // Band 3 names no band of the definitions: the definition's own default stays.
            if (band == 0)
                e.Byte_Value = 52;
            else if (band == 1)
                e.Byte_Value = 104;
            else if (band == 2)
                e.Byte_Value = 8;
            break;
        case ConfigId::ChannelB:
            e.Byte_Value = 2;
            break;
        case ConfigId::AccessPassword:
        case ConfigId::UserKey:
            // CopyValue takes over only the password text, so the size, which decides how the text
            // is interpreted, has to be copied separately.
            e.EditPwd_Size = d.EditPwd_Size;
            break;
        default:
            break;
        }
    }
}

bool RuleIds(const QString& text, QList<int>& ids) {
    // With the closing comma "1,2" becomes "1,2,", which splits into "1", "2" and an empty last
    // part that is removed. An empty text still leaves one empty entry, which is not a number, so
    // the result is false.
    QString list = text;
    if (!list.endsWith(u','))
        list += u',';
    QStringList parts = list.split(u',');
    parts.removeLast();
    for (const QString& part : std::as_const(parts)) {
        bool ok = false;
        const int id = part.trimmed().toInt(&ok);
        if (!ok)
            return false;
        // Ids are appended without clearing the list, and a failure leaves those read so far in
        // it. Callers pass a fresh list for each rule.
        ids.append(id);
    }
    return true;
}

bool CheckConfigRules(const TConfig& config) {
    if (!ExclusiveRulesHold(config, config.Rules.RulesConflict))
        return false;
    for (const TRule& rule : config.Rules.RulesMissing) {
        QList<int> ids;
        if (!RuleIds(rule.Text, ids))
            return false;
        // A rule with ID 0 has no trigger and always applies. Other rules apply only while their
        // trigger is set; one set element from the list then satisfies them.
        if (rule.ID != 0 && !ElementSet(config, rule.ID))
            continue;
        if (std::none_of(ids.cbegin(), ids.cend(), [&](int id) { return ElementSet(config, id); }))
            return false;
    }
    return ExclusiveRulesHold(config, config.Rules.RulesInvalid);
}

bool MarkConflicts(const TConfig& config, TRuleMarkHost& host, QString& message) {
    bool found = false;
    // While the module is a node (element 2) the first rule, which guards the coordinator's
    // peripherals, and the coordinator's own box are left alone.
    const bool node = host.IsElementSet(ConfigId::Node);
    for (int r = 0; r < config.Rules.RulesConflict.size(); ++r) {
        const TRule& rule = config.Rules.RulesConflict[r];
        if ((r == 0 && node) || !host.IsElementSet(rule.ID))
            continue;
        QList<int> ids;
        if (!RuleIds(rule.Text, ids))
            continue;
        bool marked = false;
        // The |= does not short-circuit, so every listed element is passed to the host even after
        // the first was marked. In selective editing marking may switch a box off, which the rules
        // that follow then see.
        for (int id : ids)
            if (!(id == ConfigId::Coordinator && node))
                marked |= host.MarkElement(id, kRuleNormalColour, kRuleConflictColour);
        if (marked) {
            // When several rules are broken, the message of the last one remains.
            message = rule.Message;
            found = true;
        }
    }
    return found;
}

bool MarkMissing(const TConfig& config, TRuleMarkHost& host, int id, QString& message) {
    bool broken = false;
    for (const TRule& rule : config.Rules.RulesMissing) {
        QList<int> ids;
        if (!RuleIds(rule.Text, ids))
            continue;
        if (rule.ID != 0) {
            if (!host.IsElementSet(rule.ID))
                continue;
            // With a trigger, each listed element that is not set is painted, and the trigger too
            // if there was one.
            bool any = false;
            for (int listed : ids)
                if (!host.IsElementSet(listed)) {
                    host.PaintElement(listed, kRuleMissingColour);
                    any = true;
                }
            if (any) {
                host.PaintElement(rule.ID, kRuleMissingColour);
                message = rule.Message;
                broken = true;
            }
            continue;
        }
        // Without a trigger one set element is enough. Only when none is set is the whole list
        // painted, since setting any of them would fulfil the rule.
        if (std::none_of(ids.cbegin(), ids.cend(), [&](int listed) { return host.IsElementSet(listed); })) {
            for (int listed : ids)
                host.PaintElement(listed, kRuleMissingColour);
            message = rule.Message;
            broken = true;
        }
        // Reached only by rules without a trigger, as the others have already continued. Rules
        // after this one are not examined, so their marks and messages do not appear.
        if (id != 0 && ids.contains(id))
            break;
    }
    return broken;
}

bool MarkInvalid(const TConfig& config, TRuleMarkHost& host, QString& message) {
    bool found = false;
    for (const TRule& rule : config.Rules.RulesInvalid) {
        if (!host.IsElementSet(rule.ID))
            continue;
        QList<int> ids;
        if (!RuleIds(rule.Text, ids))
            continue;
        bool marked = false;
        for (int id : ids)
            marked |= host.MarkElement(id, kRuleNormalColour, kRuleConflictColour);
        if (marked) {
            message = rule.Message;
            found = true;
        }
    }
    return found;
}

// Looks at the triggers alone; whether a listed element is set as well is left to MarkConflicts.
bool AnyConflictTriggerSet(const TConfig& config, TRuleMarkHost& host) {
    return std::any_of(config.Rules.RulesConflict.cbegin(), config.Rules.RulesConflict.cend(),
                       [&](const TRule& rule) { return host.IsElementSet(rule.ID); });
}

QList<TContextState> ContextRuleStates(const TConfig& config, bool all, int id,
                                       const std::function<bool(int)>& isSet) {
    QList<TContextState> states;
    for (const TRule& rule : config.Rules.RulesContext) {
        if (!all && rule.ID != id)
            continue;
        // State inverts the rule: with State false the listed controls are enabled while the
        // trigger is set, with State true while it is not. An id listed by two rules gets two
        // entries, in rule order.
        const bool enabled = isSet(rule.ID) != rule.State;
        QList<int> ids;
        if (!RuleIds(rule.Text, ids))
            continue; // errors of the context rules leave the controls as they are
        for (int listed : ids)
            states.append({listed, enabled});
    }
    return states;
}

uint8_t ConfigCheckByte(const TByte& dataF) {
    uint8_t check = kCfgCheckSeed;
    // Starts at 1 because byte 0 holds the result. If all the others are zero except byte 1 = 0x04
    // and byte 30 = 0x01, the check byte is 0x5F ^ 0x04 ^ 0x01 = 0x5A.
    for (int i = 1; i < kImageSize; ++i)
        check ^= dataF[size_t(i)];
    return check;
}

void CompleteUploadImage(TConfig& config) {
    TByte& f = config.DataF;
    // Stored one higher than the index so that 0 can mean "no version", which CheckTRCNFGRecord
    // relies on.
    f[kCfgVersionByte] = uint8_t(config.VersionID + 1);
    f[31] = 0;
    f[1] |= 0x04;
    // A channel of exactly 144 is still within the limit; 145 in any of the four bytes sets the
    // flag.
    config.ChannelRange = f[6] > kCfgChannelLimit || f[12] > kCfgChannelLimit || f[17] > kCfgChannelLimit ||
                          f[18] > kCfgChannelLimit;
    // Must stay the last step: any later change to bytes 1 to 31 would make the check byte wrong.
    f[0] = ConfigCheckByte(f);
}

void PrepareUploadImage(TConfig& config, TConfigDataRows* dataRows, bool* restartNeeded) {
    if (dataRows) {
        TConfigDataRows& rows = *dataRows;
        // Row 0 is byte 1 and row 28 is byte 29. Bytes 0, 30 and 31 have no row and are filled in
        // by CompleteUploadImage.
        for (int i = 1; i <= 29; ++i)
            config.DataF[size_t(i)] = rows[size_t(i - 1)];
        // The mask 0xD7 clears bits 3 and 5, so 0xFF becomes 0xD7. Changing the caller's rows as
        // well keeps them equal to what is put in the image.
        rows[29] &= kCfgRFPGMUserMask;
        rows[30] &= kCfgRFBandUserMask;
        config.DataE[kCfgRFPGMByte] = rows[29];
        config.DataE[kCfgRFBandByte] = rows[30];
        ApplyBytesToElements(config);
    } else {
        // EConfigSecret passes through to the caller from here, before the image is completed.
        BuildConfigBytes(config, restartNeeded);
    }
    CompleteUploadImage(config);
}

QByteArray MakeTRCNFGRecord(TConfig& config) {
    // Works on DataF itself, so the version, the fixed bit and the check byte stay in the
    // configuration afterwards. ChannelRange is not updated here.
    TByte& f = config.DataF;
    f[kCfgVersionByte] = uint8_t(config.VersionID + 1);
    f[31] = 0;
    f[1] |= 0x04;
    f[0] = ConfigCheckByte(f);
    // Layout: bytes 0 to 31 are the F image, byte 32 is RFPGM and byte 33 the band, 34 in all.
    QByteArray record(reinterpret_cast<const char*>(f.data()), kImageSize);
    record.append(char(config.DataE[kCfgRFPGMByte]));
    record.append(char(config.DataE[kCfgRFBandByte] & kCfgRFBandUserMask));
    return record;
}

TTRCNFGCheck CheckTRCNFGRecord(const QByteArray& record, int& version) {
    version = 0;
    if (record.size() < kTRCNFGSize)
        return TTRCNFGCheck::Short;
    TByte f{};
    std::copy_n(reinterpret_cast<const uint8_t*>(record.constData()), kImageSize, f.begin());
    // The check byte is tested before the version, since the version in a damaged record means
    // nothing. For Short and CheckByte the caller therefore gets version 0.
    if (ConfigCheckByte(f) != f[0])
        return TTRCNFGCheck::CheckByte;
    version = f[kCfgVersionByte];
    if (version == 0)
        return TTRCNFGCheck::NoVersion;
    if (version > 3)
        return TTRCNFGCheck::NewerVersion;
    return TTRCNFGCheck::Ok;
}

void ApplyTRCNFGRecord(const QByteArray& record, TConfig& config) {
    // A short record changes nothing. The content is not judged here, so call CheckTRCNFGRecord
    // first; the elements follow only after ApplyBytesToElements.
    if (record.size() < kTRCNFGSize)
        return;
    const auto* b = reinterpret_cast<const uint8_t*>(record.constData());
    std::copy_n(b, kImageSize, config.DataF.begin());
    config.DataF[1] |= 0x04;
    config.DataE[kCfgRFPGMByte] = b[32];
    config.DataE[kCfgRFBandByte] = b[33] & kCfgRFBandUserMask;
}

int ConfigFileMajorVersion(QString version) {
    if (version == QLatin1String("1.0"))
        version = QStringLiteral("1.00");
    const qsizetype dot = version.indexOf(u'.');
    // Cuts the dot and the two digits after it: "1.00" becomes "1" and "2.05" becomes "2". A text
    // without a dot is read as a whole.
    if (dot >= 0)
        version.remove(dot, 3);
    bool ok = false;
    const int major = version.trimmed().toInt(&ok);
    return ok && major >= 0 ? major : -1;
}

TCnfgValue ReadConfigValue(const TXmlElement& e, bool& known) {
    static const QMap<QString, TTypeCnfg> kinds = {
        {"ConfigBit", ConfigBit},         {"ConfigBits", ConfigBits},
        {"ConfigByte", ConfigByte},       {"ConfigBytes", ConfigBytes},
        {"ConfigInt", ConfigInt},         {"ConfigText", ConfigMemo},
        {"ConfigEditPwd", ConfigEditPwd}, {"ConfigFrameCheck", ConfigFrameCheck}};
    TCnfgValue v;
    const auto kind = kinds.constFind(e.Name);
    known = kind != kinds.constEnd();
    for (const auto& [name, value] : e.Attributes) {
        if (name == QLatin1String("ID")) {
            v.ID = XmlToInt(value);
        } else if (name == QLatin1String("Name")) {
            v.Name = value;
        } else if (name == QLatin1String("Value") && known) {
            // The kind is set only when a Value attribute is met, so a child without one returns a
            // value with no kind assigned.
            v.TypeV = *kind;
            switch (*kind) {
            case ConfigBit:
                v.Bit_Value = XmlToBool(value);
                break;
            case ConfigBits:
                v.Bits_Value = uint8_t(XmlToInt(value));
                break;
            case ConfigByte:
                v.Byte_Value = uint8_t(XmlToInt(value));
                break;
            case ConfigBytes:
                v.Bytes_Value = XmlHexToInt64(value);
                break;
            case ConfigInt: {
                bool ok = false;
                v.Int_Value = value.trimmed().toInt(&ok, 10);
                // Thrown rather than returned so that one catch in LoadConfigDocument turns every
                // malformed value into a Format result.
                if (!ok)
                    throw TXmlFormatError{value};
                break;
            }
            case ConfigMemo:
                // XML passes line ends on as a single LF; the note is kept with CR LF.
                v.MemoValue = QString(value).replace(QLatin1String("\n"), QLatin1String("\r\n"));
                break;
            case ConfigEditPwd:
                v.EditPwd_Value = value.left(kMaxPasswordText);
                break;
            case ConfigFrameCheck:
                v.FrameCheck_Value = XmlToBool(value);
                break;
            default:
                break;
            }
        }
    }
    return v;
}

TConfigDocumentError LoadConfigDocument(TConfig& config, const TXmlElement& root,
                                        const TConfigDocumentRules& rules) {
    if (!root.HasAttr(QStringLiteral("Version")))
        return TConfigDocumentError::Format;
    const int major = ConfigFileMajorVersion(root.Attr(QStringLiteral("Version")));
    if (major < 0)
        return rules.UnreadableVersionUnsupported ? TConfigDocumentError::Version : TConfigDocumentError::Format;
    const int index = rules.DefinitionIndex ? rules.DefinitionIndex(major) : -1;
    if (index < 0)
        return TConfigDocumentError::Version;
    if (rules.RequiredVersionID >= 0 && index != rules.RequiredVersionID)
        return TConfigDocumentError::VersionMismatch;
    // From here on config is changed, so a later failure leaves it with the new definition. The
    // version checks come earlier and leave it as it was.
    if (!rules.LoadDefinition || !rules.LoadDefinition(config, index))
        return TConfigDocumentError::Definition;
    config.VersionID = index;
    config.DataVersionID = index;
    config.Values.clear();
    try {
        for (const TXmlElement& e : root.Children) {
            // Checked before the name of the child is looked at, so an unknown element must carry
            // the three attributes too. Only then is it skipped.
            if (!e.HasAttr(QStringLiteral("ID")) || !e.HasAttr(QStringLiteral("Name")) ||
                !e.HasAttr(QStringLiteral("Value")))
                return TConfigDocumentError::Format;
            bool known = false;
            const TCnfgValue value = ReadConfigValue(e, known);
            if (!known)
                continue;
            // Only the two band bits are compared, because the remaining bits of that byte belong
            // to the module. A negative Band turns the test off.
            if (rules.Band >= 0 && value.ID == ConfigId::RFBand && value.TypeV == ConfigBits &&
                value.Bits_Value != (rules.Band & kCfgRFBandUserMask))
                return TConfigDocumentError::Band;
            if (config.Values.contains(value.ID))
                return TConfigDocumentError::Format; // one element given twice
            config.Values.insert(value.ID, value);
        }
    } catch (const TXmlFormatError&) {
        return TConfigDocumentError::Format;
    }
    return ApplyConfigValues(config) ? TConfigDocumentError::None : TConfigDocumentError::Format;
}

TConfigDocumentError LoadConfigDocumentFromFolder(TConfig& config, const QByteArray& xml,
                                                  const QString& folder, const QList<TVersion>& versions,
                                                  int requiredVersionID, int band) {
    TXmlElement root;
    if (!ParseXml(xml, root))
        return TConfigDocumentError::Format;
    TConfigDocumentRules rules;
    rules.DefinitionIndex = [&versions](int major) {
        // The list holds the major version in the high byte, so major 1 matches 256 (0x0100). The
        // limit of 0xFF also keeps the multiplication from overflowing on a huge number in the
        // file. The position in the list is the definition index.
        for (int i = 0; i < versions.size(); ++i)
            if (major <= 0xFF && versions[i].VerI == major * 256)
                return i;
        return -1;
    };
    rules.LoadDefinition = [&](TConfig& c, int index) {
        const QString name = TRConfigFileName(index);
        // A damaged definition is the installation's fault, not the user's file: it says so itself.
        return !name.isEmpty() && LoadKROConfig(c, QDir(folder).filePath(name), versions, true) == 0;
    };
    rules.RequiredVersionID = requiredVersionID;
    rules.Band = band;
    return LoadConfigDocument(config, root, rules);
}

void SetConfigTransferCountHook(std::function<void()> hook) {
    // Passing an empty function removes the hook.
    TransferCountHook() = std::move(hook);
}

void RaiseConfigTransferCount() {
    // Without an installed hook this does nothing; calling an empty std::function would throw.
    if (TransferCountHook())
        TransferCountHook()();
}
