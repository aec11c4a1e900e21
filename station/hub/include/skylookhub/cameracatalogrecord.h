// One camera of the hub's catalogue: its stored settings and its live link
// state. Texts are NUL-terminated UTF-8 cut to the field's size less one.
#pragma once

#include <QTime>

struct CameraCatalogRecord
{
    char CamName[128] = {};
    char Camtype[32] = {};
    char CamIP[32] = {};
    char CamUser[64] = {};
    char CamPw[64] = {}; // clear in memory only; stored protected
    char CamPlace[128] = {};
    double CamLon = 0;
    double CamLat = 0;
    int videoPort = 0;
    int CamDescriptor = -1;
    int mediaSocket = -1;
    int onLine = -1;
    int picPassSwitch = 0;
    int powerMode = -1;
    int netPortSwitch = 0;
    int exposureConfig = -1;
    int channelCount = -1;
    int channel1 = 0, channel2 = 0, channel3 = 0, channel4 = 0, channel5 = 0, channel6 = 0;
    int ftpFileNo1 = 0, ftpFileNo2 = 0, ftpFileNo3 = 0, ftpFileNo4 = 0;
    int netPortReplied = -1;
    QTime greyTime;
    char CaptureMode[128] = {};
    char TimerTriggerMode[128] = {};
    char BeginTime[128] = {};
    char EndTime[128] = {};
    char ExternalTriggerMode[128] = {};
    float PwmTime = 0;
    float IntervalHour = 0;
    float IntervalMin = 0;
    char AppVer[16] = {};
    int OutputType = 0;
    // Picture-pass replies seen, so shutdown can tell that its switch-off was answered.
    int picPassReplies = 0;
    // Made for a serial number that is not in the station's catalogue; it is
    // dropped when its connection ends.
    bool unlisted = false;
};
