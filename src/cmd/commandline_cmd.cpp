/*
 * Turns the program's arguments into a filled TCommandLine, or into a return code with its
 * message. GetCommandLineText joins the arguments and the environment variable into one text,
 * which ParseCommandLine cuts with SplitCommandText. ReadSwitch then tells switches from
 * positional arguments and looks their names up in one static table, and Apply writes the value
 * through the member pointer of the row found. The first token has to be a command, the later ones
 * options or positional arguments, and the first token that breaks a rule ends the parse.
 */
#include "cmd/commandline_cmd.h"

#include "cmd/errorlist_cmd.h"
#include "platform/rawfilename.h"

#include <QtGlobal>

namespace cmd {

namespace {

// The kind decides which of the three member pointers in TSwitch is set. Apply dereferences that
// one without a check, so a row's Kind and pointer have to agree.
enum class TKind { Boolean, Integer, Text };

// One switch: its names, whether it may stand first, and the field it sets.
struct TSwitch {
    TKind Kind;
    bool IsCommand;
    const char* Names[2]; // names matched whole, without regard to case
    const char* LongName; // may be abbreviated down to MinAbbrev characters when MinAbbrev > 0
    int MinAbbrev;
    bool ValueRequired;
    const char* Default; // value of a Text switch given without value
    bool TCommandLine::*BoolField;
    int TCommandLine::*IntField;
    QString TCommandLine::*TextField;
};

using CL = TCommandLine;

TSwitch B(bool CL::*field, bool command, const char* n1, const char* n2 = nullptr,
          const char* longName = nullptr, int minAbbrev = 0) {
    return {TKind::Boolean, command, {n1, n2}, longName, minAbbrev, false, nullptr, field, nullptr, nullptr};
}

TSwitch T(QString CL::*field, const char* name, bool required, const char* def = nullptr) {
    return {TKind::Text, false, {name, nullptr}, nullptr, 0, required, def, nullptr, nullptr, field};
}

const std::vector<TSwitch>& Switches() {
    // Built once and kept for the whole run, so the row pointers that FindSwitch hands out stay
    // valid. Rows are searched from top to bottom and the first match wins, which matters when a
    // new abbreviation could also fit a later row.
    static const std::vector<TSwitch> table = {
        B(&CL::Help, true, "h", "?", "Help"),
        B(&CL::List, true, "l", nullptr, "ListDevice", 4),
        B(&CL::Version, true, "v", nullptr, "Version", 3),
        B(&CL::Support, true, "s", nullptr, "Support", 3),
        // The help shows --ExitCode: it is accepted as the long name of -e.
        {TKind::Integer,
         true,
         {"e", nullptr},
         "ExitCode",
         0,
         false,
         nullptr,
         nullptr,
         &CL::ExitCode,
         nullptr},
        B(&CL::DeviceInfo, true, "d", nullptr, "DeviceInfo", 6),
        B(&CL::DeviceIndicate, true, "i", nullptr, "Indicate"),
        B(&CL::ModuleReset, true, "r", nullptr, "ResetModule", 5),
        B(&CL::ModuleInfo, true, "m", nullptr, "ModuleInfo"),
        B(&CL::ModuleProgram, true, "p", nullptr, "ProgramModule", 4),
        B(&CL::ModuleClear, true, "c", nullptr, "ClearModule", 5),
        B(&CL::Ubdate, true, "u", nullptr, "Update"),
        B(&CL::Factory, true, "Factory"),
        // The help shows --XmlToTRcnfg: both spellings are long names of -x.
        B(&CL::Convert, true, "x", "XmlToTRcnfg", "XMLToTRCFG"),
        B(&CL::Admin, false, "Admin"),
        B(&CL::NoVerify, false, "NoVerify"),
        B(&CL::NoInfo, false, "NoInfo"),
        {TKind::Integer,
         false,
         {"WaitPlugin", nullptr},
         nullptr,
         0,
         true,
         nullptr,
         nullptr,
         &CL::WaitPlugin,
         nullptr},
        B(&CL::Sound, false, "Sound"),
        B(&CL::Color, false, "Color"),
        B(&CL::Confirmation, false, "Confirm"),
        B(&CL::CLSWin, false, "Cls"),
        B(&CL::FullScreen, false, "Full"),
        B(&CL::InternalEEPROM, false, "EE"),
        B(&CL::ExternalEEPROM, false, "EEE"),
        B(&CL::FLASH, false, "F"),
        B(&CL::MaskPK, false, "PK"),
        B(&CL::MaskGW, false, "GW"),
        B(&CL::MaskGSM, false, "GSM"),
        B(&CL::MaskWIFI, false, "WIFI"),
        B(&CL::MaskETH, false, "ETH"),
        B(&CL::Slow, false, "Slow"),
        T(&CL::LogFileName, "Log", false, "default"),
        T(&CL::Module, "Module", true),
        T(&CL::OSBuild, "OS", true),
        T(&CL::Auto, "AUTO", false, "No"),
        T(&CL::Separator, "Separator", true),
        T(&CL::Select, "SELECT", false, "No"),
    };
    return table;
}

// A row's unused names are null, and a null name matches nothing.
bool SameName(const QString& a, const char* b) {
    return b && a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

const TSwitch* FindSwitch(const QString& name) {
    if (name.isEmpty()) {
        return nullptr;
    }
    for (const TSwitch& s : Switches()) {
        if (SameName(name, s.Names[0]) || SameName(name, s.Names[1]) || SameName(name, s.LongName)) {
            return &s;
        }
        // With ListDevice and a minimum of 4, "list" and "listdev" match while "lis" does not.
        if (s.LongName && s.MinAbbrev > 0 && name.size() >= s.MinAbbrev &&
            QLatin1String(s.LongName).startsWith(name, Qt::CaseInsensitive)) {
            return &s;
        }
    }
    return nullptr;
}

// A token read as a switch: the entry found (null when unknown), its value and whether one was given.
struct TSwitchToken {
    const TSwitch* Switch = nullptr;
    QString Value;
    bool HasValue = false;
    bool Unknown = false;
};

// Returns false when the token is not a switch at all (a positional argument).
bool ReadSwitch(const QString& token, TSwitchToken& result) {
    // A lone "/" or "-" stays positional, since something has to follow the prefix. A lone "--" is
    // read as "-" with the name "-", which no row has.
    int prefix = 0;
    if (token.startsWith(u'/') && token.size() > 1) {
        prefix = 1;
    } else if (token.startsWith(QLatin1String("--")) && token.size() > 2) {
        prefix = 2;
    } else if (token.startsWith(u'-') && token.size() > 1) {
        prefix = 1;
    } else {
        return false;
    }
    const QString body = token.mid(prefix);
    int sep = -1;
    // Only the first ":" or "=" separates, so the value may hold more of them: /Log:a=b has the
    // name Log and the value a=b.
    for (int i = 0; i < body.size(); ++i) {
        if (body[i] == u':' || body[i] == u'=') {
            sep = i;
            break;
        }
    }
    const QString name = sep < 0 ? body : body.left(sep);
    // Switch names never hold a "/": a token such as /home/user/a.hex is an absolute path.
    if (token.startsWith(u'/') && name.contains(u'/')) {
        return false;
    }
    result.Value = sep < 0 ? QString() : body.mid(sep + 1);
    // A separator with nothing behind it counts as no value, so "-e:" acts as "-e".
    result.HasValue = sep >= 0 && !result.Value.isEmpty();
    result.Switch = FindSwitch(name);
    if (!result.Switch && name.size() > 1) {
        // The first character as a name, the rest of the token as its value (-e5 is -e with 5).
        result.Switch = FindSwitch(name.left(1));
        // Taken from body and not from name, so a separator stays part of the value: -e5=3 gives
        // "5=3", which Apply then rejects as no number.
        result.Value = body.mid(1);
        result.HasValue = true;
        // A Boolean switch takes no attached text, so "/lis" is unknown and not "/l" with the
        // value "is".
        if (result.Switch && result.Switch->Kind == TKind::Boolean) {
            result.Switch = nullptr;
        }
    }
    result.Unknown = result.Switch == nullptr;
    return true;
}

// Gives an empty text for a code that the table does not hold.
QString TableText(int code) {
    for (const Error& row : ErrorList()) {
        if (row.ErrCode == code) {
            return QString::fromLatin1(row.Name);
        }
    }
    return QString();
}

// The result is false in each case, so that a caller can fill the error and leave in one
// statement.
bool Fail(TParseError& error, int code, const QString& token) {
    error.Code = code;
    error.Message = (code == 11 || code == 255) ? TableText(code) : token + u' ' + TableText(code);
    return false;
}

// Sets the switch's field; false with the return code when its value does not fit.
bool Apply(const TSwitchToken& st, TCommandLine& cl, int& code) {
    // The caller has to rule out an unknown token first, as Switch is null then.
    const TSwitch& s = *st.Switch;
    if (!st.HasValue) {
        if (s.Kind == TKind::Boolean) {
            cl.*s.BoolField = true;
        } else if (s.ValueRequired) {
            code = 13;
            return false;
        } else if (s.Kind == TKind::Integer) {
            // Tells "-e" alone from no -e at all, which leaves ExitCode at -2.
            cl.*s.IntField = -1;
        } else {
            // Each Text row that gets this far has a Default; the rows without one require a
            // value.
            cl.*s.TextField = QLatin1String(s.Default);
        }
        return true;
    }
    if (s.Kind == TKind::Boolean) {
        code = 7;
        return false;
    }
    if (s.Kind == TKind::Integer) {
        bool ok = false;
        // Decimal only: "0x10", trailing letters and numbers beyond the range of int clear ok and
        // end with code 8.
        const int v = st.Value.toInt(&ok, 10);
        if (!ok) {
            code = 8;
            return false;
        }
        cl.*s.IntField = v;
        return true;
    }
    cl.*s.TextField = st.Value;
    return true;
}

} // namespace

// Walks the text once, with i at the first character not yet used. A quote counts only at the
// start of a token: /Log:"a b" gives the two tokens /Log:"a and b", while "/Log:a b" quoted as a
// whole gives one.
QStringList SplitCommandText(const QString& text) {
    QStringList tokens;
    int i = 0;
    const int n = text.size();
    while (i < n) {
        while (i < n && text[i] == u' ') {
            ++i;
        }
        if (i >= n) {
            break;
        }
        QString token;
        if (text[i] == u'"') {
            ++i;
            for (;;) {
                // Each round adds the piece up to the next quote. "a ""b"" c" is read in three
                // pieces with a quote put between them, giving a "b" c.
                const int close = text.indexOf(u'"', i);
                if (close < 0) {
                    // A quote that is not closed takes the rest of the text, blanks included.
                    token += text.mid(i);
                    i = n;
                    break;
                }
                token += text.mid(i, close - i);
                i = close + 1;
                if (i < n && text[i] == u'"') {
                    token += u'"'; // a doubled quote; the quoted piece goes on
                    ++i;
                    continue;
                }
                break;
            }
        } else {
            const int end = text.indexOf(u' ', i);
            token = end < 0 ? text.mid(i) : text.mid(i, end - i);
            i = end < 0 ? n : end;
        }
        // A pair of quotes with nothing between them still yields a token, an empty one.
        tokens << token;
    }
    return tokens;
}

bool ParseCommandLine(const QString& text, TCommandLine& cl, TParseError& error) {
    // Starts from the defaults, so nothing of an earlier parse remains. After a failure cl holds
    // what was applied before the bad token.
    cl = TCommandLine();
    QStringList tokens = SplitCommandText(text);
    if (tokens.isEmpty()) {
        tokens << QStringLiteral("/help");
    }
    bool first = true;
    bool haveDevice = false;
    QStringList files;
    for (const QString& token : tokens) {
        TSwitchToken st;
        const bool isSwitch = ReadSwitch(token, st);
        if (first) {
            first = false;
            // The unknown case has to be settled before st.Switch is dereferenced below.
            if (!isSwitch || st.Unknown) {
                return Fail(error, 10, token);
            }
            if (!st.Switch->IsCommand) {
                return Fail(error, 11, token);
            }
            int code = 0;
            if (!Apply(st, cl, code)) {
                return Fail(error, code, token);
            }
            cl.Command = token;
            continue;
        }
        if (!isSwitch) {
            // Order decides the role: in "/p 0 a.hex b.hex" Device is 0 and Files holds the two
            // names.
            if (!haveDevice) {
                cl.Device = token;
                haveDevice = true;
            } else {
                files << token;
            }
            continue;
        }
        if (st.Unknown) {
            return Fail(error, 9, token);
        }
        if (st.Switch->IsCommand) {
            return Fail(error, 12, token);
        }
        int code = 0;
        // A switch given twice is no error; the later value replaces the earlier one.
        if (!Apply(st, cl, code)) {
            return Fail(error, code, token);
        }
    }
    cl.Files = files.join(u'\r');
    return true;
}

QString GetCommandLineText(const QStringList& arguments, QString* usedVariable) {
    QStringList parts;
    for (QString arg : arguments) {
        // The argument is quoted as a whole because SplitCommandText heeds a quote only at the
        // start of a token. Inner quotes are doubled so that they are read back as single ones.
        if (arg.contains(u' ')) {
            arg = u'"' + arg.replace(u'"', QLatin1String("\"\"")) + u'"';
        }
        parts << arg;
    }
    QString text = parts.join(u' ');
    // Its bytes as they stand, so that file names in it open as those of the arguments do.
    QString value = DecodeRawName(qgetenv("ORVAIDECMD"));
    if (value.isEmpty()) {
        // The variable as "SET ORVAIDECMD =..." creates it, with a blank in its name.
        value = DecodeRawName(qgetenv("ORVAIDECMD "));
    }
    if (!value.isEmpty()) {
        // Standing last, its options override the same ones among the arguments. Without arguments
        // its first token becomes the command; the leading blank is skipped when the text is
        // split.
        text += u' ' + value;
        if (usedVariable) {
            *usedVariable = value;
        }
    }
    return text;
}

} // namespace cmd
