/*
 * Turns a project's macro sets, send histories and auto-reply pairs into a flat list of text lines
 * and back, and keeps the 1-based index through which the pairs name Terminal macros. The lines
 * carry no keys, so a value is known by its place alone: saving and loading must walk kinds, sets
 * and histories in the same order, which Kinds and Histories fix for both. Loading leaves the
 * index as it was; IndexDefinedMacros fills it from the sets, while RenumberReplyMacros needs it
 * still in the state in which the pairs were chosen.
 */
#include "project/macrosets.h"

#include "state/project.h"

namespace {

constexpr int kMaxMacroName = 100;

QString BoolLine(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

std::array<TMacroSet*, 3> Kinds(TSetMacros& m) {
    return {&m.SetTermMacro, &m.SetSPIMacro, &m.SetKROMacro};
}

// Same order as Kinds. SendHistoryOf also picks from it by kind - mTerminal, so mTerminal,
// mSPItest and mKROTest must stay consecutive and in this order.
std::array<std::array<QString, 10>*, 3> Histories(TSetMacros& m) {
    return {&m.HistoryTermSend, &m.HistorySPISend, &m.HistoryKROSend};
}

} // namespace

TMacroSet* MacroSetOf(TSetMacros& macros, int kind) {
    switch (kind) {
    case mTerminal:
        return &macros.SetTermMacro;
    case mSPItest:
        return &macros.SetSPIMacro;
    case mKROTest:
        return &macros.SetKROMacro;
    }
    return nullptr;
}

// Dropping const is harmless here: the other overload takes an address without writing, and the
// result is const again.
const TMacroSet* MacroSetOf(const TSetMacros& macros, int kind) {
    return MacroSetOf(const_cast<TSetMacros&>(macros), kind);
}

std::array<QString, 10>* SendHistoryOf(TSetMacros& macros, int kind) {
    if (kind < mTerminal || kind > mKROTest)
        return nullptr;
    return Histories(macros)[kind - mTerminal];
}

void ClearMacros(TMacros& set, int setNumber, int kind) {
    set.Used = false;
    set.Name = QStringLiteral("Macro Set %1").arg(setNumber);
    for (int j = 0; j < 12; ++j) {
        TMacro& m = set.Macro[j];
        m.Used = false;
        m.Name = QStringLiteral("M%1").arg(j + 1);
        m.Value.clear();
        m.Confirmation = false;
        m.View = kind == mTerminal ? vChr : vHEX;
    }
}

// Counts through the kinds by value and dereferences both lookups unchecked, which holds while no
// other mode lies between mTerminal and mKROTest.
void InitMacroSets(TProject& project) {
    TSetMacros& m = project.Macros;
    for (int kind = mTerminal; kind <= mKROTest; ++kind) {
        TMacroSet& sets = *MacroSetOf(m, kind);
        for (int i = 0; i < 10; ++i) {
            ClearMacros(sets[i], i + 1, kind);
            sets[i].Position = uint8_t(i);
        }
        SendHistoryOf(m, kind)->fill(QString());
    }
    TReciveTransmitMacro& pairs = project.Terminal.RxTxMacro;
    // 0 is the choice that names no macro, as the index starts at 1.
    pairs.ReciveMacro.fill(0);
    pairs.TransmitMacro.fill(0);
    pairs.Used.fill(false);
}

void AppendMacrosLines(const TMacros& set, QStringList& lines) {
    lines << set.Name << BoolLine(set.Used) << QString::number(set.Position);
    for (const TMacro& m : set.Macro)
        lines << m.Name << m.Value << BoolLine(m.Used) << QString::number(int(m.View))
              << BoolLine(m.Confirmation);
}

// A read past the end gives an empty string and sets a flag that stays set, so callers can read a
// whole layout and test Failed() once at the end.
QString TMacroLineReader::Text() {
    if (FPos >= FLines.size()) {
        FFailed = true;
        return QString();
    }
    return FLines[FPos++];
}

// Blanks around the digits are accepted. With maxValue 255, " 12 " gives 12, while "256", "-1" and
// an empty line give 0 and mark the reader failed.
int TMacroLineReader::Number(int maxValue) {
    const QString line = Text();
    bool ok = false;
    const int value = line.trimmed().toInt(&ok, 10);
    if (!ok || value < 0 || value > maxValue) {
        FFailed = true;
        return 0;
    }
    return value;
}

void ReadMacrosLines(TMacroLineReader& reader, TMacros& set) {
    set.Name = reader.Text();
    set.Used = reader.Bool();
    set.Position = uint8_t(reader.Number(9));
    for (TMacro& m : set.Macro) {
        m.Name = reader.Text().left(kMaxMacroName);
        m.Value = reader.Text();
        m.Used = reader.Bool();
        // The limit keeps the cast from producing a view beyond vBin.
        m.View = Tview(reader.Number(vBin));
        m.Confirmation = reader.Bool();
    }
}

QStringList SaveMacroSets(const TProject& project) {
    QStringList lines;
    lines.reserve(1932);
    TSetMacros& m = const_cast<TSetMacros&>(project.Macros);
    for (const TMacroSet* sets : Kinds(m))
        for (const TMacros& set : *sets)
            AppendMacrosLines(set, lines);
    for (const auto* history : Histories(m))
        for (const QString& entry : *history)
            lines << entry;
    const TReciveTransmitMacro& pairs = project.Terminal.RxTxMacro;
    for (int i = 0; i < 4; ++i)
        lines << QString::number(pairs.ReciveMacro[i]) << QString::number(pairs.TransmitMacro[i])
              << BoolLine(pairs.Used[i]);
    return lines;
}

// Reads into copies and assigns them after the last line has proved good, so a bad line halfway
// leaves no mixture of old and new macros. Surplus lines are ignored.
bool LoadMacroSets(TProject& project, const QStringList& lines) {
    TSetMacros m = project.Macros;
    TReciveTransmitMacro pairs = project.Terminal.RxTxMacro;
    TMacroLineReader reader(lines);
    for (TMacroSet* sets : Kinds(m))
        for (TMacros& set : *sets)
            ReadMacrosLines(reader, set);
    for (auto* history : Histories(m))
        for (QString& entry : *history)
            entry = reader.Text();
    for (int i = 0; i < 4; ++i) {
        // Any byte is accepted, even one beyond the index; RenumberReplyMacros later turns such a
        // choice into 0.
        pairs.ReciveMacro[i] = uint8_t(reader.Number(255));
        pairs.TransmitMacro[i] = uint8_t(reader.Number(255));
        pairs.Used[i] = reader.Bool();
    }
    if (reader.Failed())
        return false;
    project.Macros = std::move(m);
    project.Terminal.RxTxMacro = pairs;
    return true;
}

// With macro 2 of set 1 and macro 1 of set 3 in use, entry 1 becomes {1, 2} and entry 2 becomes
// {3, 1}. Macros of an unused set are skipped even when marked used themselves.
void IndexDefinedMacros(TSetMacros& macros) {
    int n = 1;
    for (int j = 0; j < 10; ++j) {
        const TMacros& set = macros.SetTermMacro[j];
        if (!set.Used)
            continue;
        for (int k = 0; k < 12; ++k)
            if (set.Macro[k].Used)
                macros.ReciveTransmitMacro[n++] = TMacroRef{uint8_t(j + 1), uint8_t(k + 1)};
    }
}

TReplyMacroItems RenumberReplyMacros(TSetMacros& macros, TReciveTransmitMacro& pairs) {
    // What each choice names now; entry 0 (none) and entries beyond the index name no macro.
    const auto refOf = [&macros](uint8_t entry) {
        return entry == 0 || entry >= macros.ReciveTransmitMacro.size() ? TMacroRef{}
                                                                        : macros.ReciveTransmitMacro[entry];
    };
    // The old choices are resolved to set and macro numbers before the loop below overwrites the
    // index they refer to.
    std::array<TMacroRef, 4> received{};
    std::array<TMacroRef, 4> sent{};
    for (int i = 0; i < 4; ++i) {
        received[i] = refOf(pairs.ReciveMacro[i]);
        sent[i] = refOf(pairs.TransmitMacro[i]);
        pairs.ReciveMacro[i] = 0;
        pairs.TransmitMacro[i] = 0;
    }
    TReplyMacroItems items;
    // Must number the macros just as IndexDefinedMacros does. If entries 1 and 2 were {1, 1} and
    // {1, 2} and macro 1 is now unused, {1, 2} moves to entry 1 and a choice of 2 becomes 1; a
    // choice of the dropped macro keeps the 0 set above.
    int n = 1;
    for (int j = 0; j < 10; ++j) {
        const TMacros& set = macros.SetTermMacro[j];
        if (!set.Used)
            continue;
        for (int k = 0; k < 12; ++k) {
            const TMacro& m = set.Macro[k];
            if (!m.Used)
                continue;
            const TMacroRef ref{uint8_t(j + 1), uint8_t(k + 1)};
            macros.ReciveTransmitMacro[n] = ref;
            items.Items << set.Name + QStringLiteral(" : ") + m.Name;
            items.Values << m.Value;
            for (int i = 0; i < 4; ++i) {
                if (received[i] == ref)
                    pairs.ReciveMacro[i] = uint8_t(n);
                if (sent[i] == ref)
                    pairs.TransmitMacro[i] = uint8_t(n);
            }
            ++n;
        }
    }
    return items;
}
