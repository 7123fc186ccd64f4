#pragma once

#include <QString>

#include <cstdint>
#include <functional>

// Opens a source file at a line in the user's external editor. It stands where the desktop
// program drove an IDE through automation: the editor is the command from the settings, started
// as a program with an argument list. In the command, "%f" stands for the file and "%l" for the
// line; without them the editor gets "+<line>" and the file, which most editors understand.
class TVisualStudio {
public:
    using TErrorEvent = std::function<void(const QString& ErrorStr)>;

    explicit TVisualStudio(const QString& editorCommand);

    // Checks that the editor can be started; reports the "not installed" text otherwise.
    bool Connect(uint8_t VSversionID);
    // Starts the editor on the file at the line.
    bool OpenFile(const QString& FileName, int LineNum);

    // The version choices of the settings: identifier and product name (empty past the table).
    static QString VersionIdentifier(uint8_t id);
    static QString ProductName(uint8_t id);
    // The program and arguments that open the file at the line; empty program when the command
    // is empty.
    static QStringList EditorArguments(const QString& editorCommand, const QString& fileName, int line,
                                       QString& program);

    TErrorEvent FOnError;

private:
    void Report(const QString& text);

    QString FCommand;
    QString FVSversion;
    bool FConnected = false;
};
