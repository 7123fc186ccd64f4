#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QGroupBox;

// The Programming page of the project properties: automatic upload, RF programming, the erase
// before an upload, the read-back verification and the pre-upload step. Each control writes its
// project field at once and marks the project modified; Refresh shows the project's values
// without running the handlers.
class TProgrammingPage : public QWidget {
    Q_OBJECT
public:
    explicit TProgrammingPage(QWidget* parent = nullptr);

    void Refresh();
    // The device-dependent rules for the erase-before boxes, by the boxes' names: enabled states
    // and check marks to set (names not listed stay as they are).
    void ApplyStates(const QHash<QString, bool>& enabled, const QHash<QString, bool>& checked);

    // The window's device-ready state (the Extended Flash box needs a ready device).
    std::function<bool()> DeviceReady;
    // The automatic-upload or RF-programming choice changed: the action and the tree follow.
    std::function<void()> AutoUploadChanged;
    std::function<void()> RFProgrammingChanged;
    // Status panel 11 after a verification box changed: its hint title and whether image 13 shows.
    std::function<void(const QString& title, bool image)> VerificationChanged;

    QCheckBox* CheckDeviceAutoProg = nullptr;
    QCheckBox* CheckDeviceRFProg = nullptr;
    QGroupBox* AdvGroupBox14 = nullptr;   // Erase Before Upload
    QCheckBox* CheckErase[5] = {};        // tags 0 to 4: Flash, Extended Flash, EEPROM, App Info, External
    QCheckBox* CheckVerification[3] = {}; // tags 0 to 2: Flash, internal EEPROM, external EEPROM
    QGroupBox* BoxPreUpload = nullptr;

private:
    void EraseBeforeClicked(bool on);
    bool FFilling = false;
};
