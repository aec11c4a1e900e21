// The "高级配置" page of the system settings: the picture save path and the
// cameras' daily card formatting and reboot times (at least 10 minutes
// apart). The storage rule, naming rule, custom name and the two switches
// are kept in hidden rows and stored back as they are. The page checks the
// user's right and the input and emits one settings map; the system
// settings page stores it.
#pragma once

#include <QVariantMap>
#include <QWidget>

class CustomButton;
class CustomDateTimeEdit;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class SysHightSet : public QWidget
{
    Q_OBJECT
public:
    SysHightSet(int power, QWidget* parent);
    ~SysHightSet() override;

    void setValues(QString clearTime, QString rebootTime, int isClear, int isReboot, QString savePath, int saveRule,
                   int nameRule, QString myName, int realAnalysis, int autoUp);

    // Whether two times of day ("hh:mm") are more than 600 s apart within one day.
    static bool timesFarEnough(const QTime& a, const QTime& b);

    void onConfirmClicked();
    void onBrowseClicked();
    void onNamingRuleToggled();

    QLineEdit* pathEdit() const { return m_path; }
    QLineEdit* customNameEdit() const { return m_customName; }
    QCheckBox* clearCheck() const { return m_clear; }
    QCheckBox* rebootCheck() const { return m_reboot; }
    CustomDateTimeEdit* clearEdit() const { return m_clearTime; }
    CustomDateTimeEdit* rebootEdit() const { return m_rebootTime; }
    QRadioButton* byDay() const { return m_byDay; }
    QRadioButton* terminalNaming() const { return m_terminalNaming; }
    QPushButton* confirmButton() const { return m_confirm; }

signals:
    void signalOKClicked(QVariantMap dataMap);
    void signalUpdatePath(QString path);

private:
    bool makeFolder(const QString& path);

    int m_power;
    QLineEdit* m_path;
    QCheckBox* m_clear;
    QCheckBox* m_reboot;
    CustomDateTimeEdit* m_clearTime;
    CustomDateTimeEdit* m_rebootTime;
    QRadioButton* m_byDay;
    QRadioButton* m_byMonth;
    QRadioButton* m_terminalNaming;
    QRadioButton* m_customNaming;
    QLineEdit* m_customName;
    CustomButton* m_analysis;
    CustomButton* m_autoUp;
    QPushButton* m_confirm;
};
