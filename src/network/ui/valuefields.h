#pragma once

#include <QHash>
#include <QObject>

#include <cstdint>
#include <functional>

class QComboBox;
class QString;

// Puts text at the top of a file or value box's drop-down history (an equal entry moves there; ten
// entries are kept); the box keeps what it shows.
void PushComboHistory(QComboBox* combo, const QString& text);

// The value fields of a network page: combo boxes typed in hexadecimal ("0x" notation) or decimal,
// identified by their tag (TValueFieldTag). Typing takes only hexadecimal digits and "x"; entering a
// field takes the Delete key from the Remove commands; leaving it checks the text. A refused text
// marks the field, keeps the focus there through the main window's edit-error lock and explains itself
// in the main window's balloon hint.
class TValueFields : public QObject {
    Q_OBJECT
public:
    explicit TValueFields(QObject* parent);
    ~TValueFields() override;

    // Registers a field and puts it in a panel of its own (named panelName when given) whose colour
    // shows the error mark.
    void Add(QComboBox* combo, int tag, const char* panelName = nullptr);
    // The image type is the plug-in: the length then takes multiples of 20.
    std::function<bool()> PluginType;

    // Leaving the field. True when the text was accepted (or the field is read-only).
    bool FieldExit(QComboBox* combo);
    // The field's value as a step reads it: the same check without a message. A refused text marks
    // the field and gives false.
    bool Check(QComboBox* combo, uint16_t* value = nullptr);
    bool Marked(QComboBox* combo) const;
    void SetMarked(QComboBox* combo, bool marked);

    // Leaves the value field that has the focus, as a click that takes no focus (a pager's tab) would
    // in a window where every click moves the focus.
    static void CommitFocusedField();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TField {
        int Tag = 0;
        bool ShowError = true; // a refusal is explained once; typing arms it again
        bool Marked = false;
    };
    bool Plugin() const { return PluginType && PluginType(); }
    int Validate(QComboBox* combo, const TField& field, uint16_t& value) const;
    QHash<QComboBox*, TField> FFields;
};
