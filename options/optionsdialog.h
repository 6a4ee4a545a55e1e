// The options dialog: time zone, daylight saving, time service and number,
// dialling, modem strings, serial settings and port, and the auto-configuration
// page. It reads the records when it is made and writes them back, followed by
// a save of the settings file, only on OK. Make a fresh one for each showing:
//     OptionsDialog dialog(ctx, this);
//     dialog.exec();
#pragma once

#include "autoconfig.h"

#include <QDialog>
#include <QMap>
#include <QStringList>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace tocksmith {

struct OptionValues;
struct TimeService;

// The window's and its controls' object names.
namespace optionsdialog {
inline constexpr char Name[] = "Form2";
namespace controls {
inline constexpr char Ok[] = "Command2";
inline constexpr char Cancel[] = "Command3";
inline constexpr char Defaults[] = "Command4";
inline constexpr char Tabs[] = "SSTab1";

// Page 0, "&Time".
inline constexpr char ZoneLabel[] = "Label4";
inline constexpr char Zone[] = "Combo1";
inline constexpr char DaylightSaving[] = "Check3";
inline constexpr char SourceFrame[] = "Frame4";
// The services' options, as the table of services names them
// (TimeService::optionName): the classic page's two, then the European
// TF.583 code (PTB and others).
inline constexpr char Usno[] = "Option7";
inline constexpr char Nist[] = "Option6";
inline constexpr char Tf583[] = "OptionTf583";
inline constexpr char PhoneLabel[] = "Label6";
inline constexpr char Phone[] = "Text4";
// The chosen service's numbers after the first, ";" between them.
inline constexpr char MoreNumbersLabel[] = "LabelMoreNumbers";
inline constexpr char MoreNumbers[] = "TextMoreNumbers";

// Page 1, "&Modem".
inline constexpr char DialFrame[] = "Frame3";
inline constexpr char Tone[] = "Option4";
inline constexpr char Pulse[] = "Option5";
inline constexpr char InitStringLabel[] = "Label1";
inline constexpr char InitString[] = "Text1";
inline constexpr char HangupLabel[] = "Label2";
inline constexpr char HangupString[] = "Text2";
inline constexpr char PortSettingsLabel[] = "Label5";
inline constexpr char PortSettings[] = "Text5";
inline constexpr char PortFrame[] = "Frame6";
inline constexpr char AutoPort[] = "Option8";
// The control array ComPort(1) to ComPort(4).
inline constexpr char ComPort1[] = "ComPort1";
inline constexpr char ComPort2[] = "ComPort2";
inline constexpr char ComPort3[] = "ComPort3";
inline constexpr char ComPort4[] = "ComPort4";
// The port options by the comPort value each stands for: 0 Auto, 1-4 Com1-Com4.
// Beyond the classic page: the line-delay calibration preference.
inline constexpr char CalibrateLineDelay[] = "CheckCalibrate";
inline constexpr const char *PortOptions[] = {AutoPort, ComPort1, ComPort2, ComPort3, ComPort4};

// Page 2, "Auto Configure".
inline constexpr char Instructions[] = "Label7";
inline constexpr char Progress[] = "Text6";
inline constexpr char Speeds[] = "List2";
inline constexpr char Strings[] = "List1";
inline constexpr char StartPortLabel[] = "Label3";
inline constexpr char StartPort[] = "Text7";
inline constexpr char ForceStartPort[] = "Check1";
inline constexpr char AutoConfigure[] = "Command1";
inline constexpr char Apply[] = "Command6";
} // namespace controls
} // namespace optionsdialog

class TabControl;
class TabPage;

class OptionsDialog : public QDialog, public AutoConfigView {
    Q_OBJECT
public:
    explicit OptionsDialog(Context &ctx, QWidget *parent = nullptr);
    ~OptionsDialog() override;

    AutoConfig &autoConfig() { return m_autoConfig; }

    // AutoConfigView
    void showMessage(const QString &text) override;
    void setProgressText(const QString &text) override;
    void addListEntry(List list, const QString &text) override;
    int listCount(List list) const override;
    QString listEntry(List list, int index) const override;
    void selectListEntry(List list, int index) override;
    QString selectedListText(List list) const override;
    QString startPortText() const override;
    void setStartPortText(const QString &text) override;
    bool forceStartPort() const override;
    void setButtonsEnabled(bool enabled) override;
    void setBusyPointer(bool busy) override;
    void setCurrentPage(int index) override;
    void setPortSettingsText(const QString &text) override;
    void setInitStringText(const QString &text) override;
    void selectPortOption(int port) override;

    // Escape and the window manager's close act as Cancel, and like Cancel
    // do nothing while a run has the buttons disabled.
    void reject() override;

protected:
    // The question OK asks while auto-configured values wait: true for Yes.
    virtual bool askTakeOverPending();
    void showEvent(QShowEvent *event) override;

private:
    // optionspages.cpp
    void buildControls();
    void buildTimePage(TabPage *page);
    void buildModemPage(TabPage *page);
    void buildAutoConfigPage(TabPage *page);
    void setPortToolTips();

    void load();
    void defaults();
    void ok();

    void showValues(const OptionValues &values);
    OptionValues shownValues() const;

    QListWidget *listFor(List list) const;

    Context &m_ctx;
    AutoConfig m_autoConfig;
    bool m_busy = false;
    bool m_centred = false;

    TabControl *m_tabs = nullptr;            // SSTab1
    QPushButton *m_okButton = nullptr;       // Command2
    QPushButton *m_cancelButton = nullptr;   // Command3
    QPushButton *m_defaultsButton = nullptr; // Command4

    QComboBox *m_zone = nullptr;      // Combo1
    QCheckBox *m_daylight = nullptr;  // Check3
    QCheckBox *m_calibrate = nullptr; // the calibration preference
    // Each service's option, in the order of the table of services, which
    // names them (Option6 NIST, Option7 USNO, then those the classic page
    // did not have) and says where each goes.
    struct ServiceOption {
        QRadioButton *button;
        const TimeService *service;
    };
    std::vector<ServiceOption> m_serviceOptions;
    QLineEdit *m_phone = nullptr; // Text4
    QLineEdit *m_moreNumbers = nullptr;
    // Each service's further numbers as edited so far; the box shows the
    // chosen service's.
    QMap<QString, QStringList> m_furtherNumbers;
    const TimeService *m_numbersShown = nullptr;
    void showFurtherNumbers(const TimeService &service);

    QRadioButton *m_tone = nullptr;      // Option4
    QRadioButton *m_pulse = nullptr;     // Option5
    QLineEdit *m_initString = nullptr;   // Text1
    QLineEdit *m_hangupString = nullptr; // Text2
    QLineEdit *m_portSettings = nullptr; // Text5
    QRadioButton *m_comPort[5] = {};     // Option8 (Auto), ComPort(1)-ComPort(4)

    QLineEdit *m_progress = nullptr;      // Text6
    QListWidget *m_speedList = nullptr;   // List2
    QListWidget *m_stringList = nullptr;  // List1
    QLabel *m_startPortLabel = nullptr;   // Label3
    QLineEdit *m_startPort = nullptr;     // Text7
    QCheckBox *m_forcePort = nullptr;     // Check1
    QPushButton *m_autoButton = nullptr;  // Command1
    QPushButton *m_applyButton = nullptr; // Command6
};

} // namespace tocksmith
