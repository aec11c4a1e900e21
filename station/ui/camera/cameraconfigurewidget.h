// The camera configuration page, first page of the camera settings tool box:
// the selected camera's capture mode (closed, timed task, external trigger),
// applied to the camera and stored; the sync of the configuration to every
// camera, card clearing, and the cameras' replies to these commands.
#pragma once

#include <QVariantMap>
#include <QWidget>

class QComboBox;
class QIntValidator;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class CustomDateTimeEdit;

class cameraConfigureWidget : public QWidget
{
    Q_OBJECT
public:
    cameraConfigureWidget(int userPower, QWidget* parent = nullptr);
    ~cameraConfigureWidget() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QVariantMap configMap() const { return m_configMap; }
    // The work mode and trigger type last applied (or chosen, or reported).
    int workMode() const { return m_workMode; }
    int triggerSignalType() const { return m_triggerSignalType; }

    // The form.
    QLabel *label_cameraName, *label_captureModeRet, *label_powerModeRet;
    QLabel *label_cardClear_clear, *label_configureall, *label_cardClear_clear_all;
    QComboBox *comboBox_captureMode, *comboBox_captureExternalMode, *comboBox_renwuRunType, *comboBox_power,
        *comboBox_captureMode_output;
    QLineEdit *lineEdit_pwmTime, *lineEdit_intervalTime_hour, *lineEdit_intervalTime_min;
    CustomDateTimeEdit *dateTimeEdit_begin, *dateTimeEdit_end, *timeEdit_begin, *timeEdit_end;
    QToolButton *toolButton_keep, *toolButton_cardclear, *toolButton_configureall, *toolButton_cardclear_all,
        *toolButton_PowerChange;
    QWidget *widget_externalMode, *widget_pwmtime, *widget_renwuRunType, *widget_BeginTime, *widget_EndTime,
        *widget_BeginTime_1, *widget_EndTime_1, *widget_intervalTime, *widget_power, *widget_captureMode_output;

public slots:
    void slotOnConfigWorkMode(QString text);
    void slotOnConfigWorkPowerMode(QString text);
    void slotOnConfigWorkExternalTriggerMode(QString text);
    // Apply; false when a check or the operator stopped it.
    bool slotOnConfigCaptureModeToTerminal();
    void slotOnClearRemoteCameraCard();
    void slotOnConfigAllRemoteCamera();
    void slotOnRenWuConfiguration(QString text);
    bool slotOnConfigPowerModeToTerminal();
    void slotOnUpdateConfigurationParaControlPlay(QVariantMap map);
    void slotOnClearAllRemoteCameraCardData();
    void slotOnVerticalScrollBarValueChanged(int value);
    void OnReturnOkToConfigureWidget(QVariantMap map);
    void onSyncProgress(QVariantMap map);

private:
    void buildForm();
    void applyWorkModeRule(const QString& text);
    void applyTriggerRule(const QString& text);
    void applyTaskRule(const QString& text);
    bool selectedOnline();
    void showClearAllProgress();
    int outputTypeIndex() const;
    int info(const QString& title, const QString& text);
    int confirm(const QString& title, const QString& text);

    int m_userPower;
    QVariantMap m_configMap;
    quint8 m_workMode = 0;
    quint8 m_triggerSignalType = 1;
    bool m_syncAllRunning = false;
    bool m_clearAllRunning = false;
    int m_totalCount = 0, m_clearOkCount = 0, m_clearFailCount = 0;
    QIntValidator* m_validator = nullptr;
    QScrollArea* m_scroll = nullptr;
};
