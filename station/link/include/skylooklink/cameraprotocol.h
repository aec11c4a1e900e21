// The numbers and map keys of the camera link, named once.
//
// Downward, the hub sends a CameraCommandMap {"flag", "descriptor", payload
// keys} to a server unit, which relays it to its sockets; the socket whose
// descriptor it names writes the frames of the command whose code is
// "flag" (camproto::Command). A few flags the unit acts on itself
// (camproto::unit); 2 and 3 are also command codes, so a map with them acts
// at both levels: on the unit, and as a query on the socket it names.
// Upward, a CameraReplyMap carries the reply's code as "flag" (or one of
// camproto::reply), and the hub hands the pages ServerEventMaps whose
// "EventType" is one of camproto::event. The simulated camera
// (testing/simcamera) keeps its own numbers, as an independent check.
#pragma once

#include <QString>

namespace camproto {

// Command codes: byte 6 of a command frame, and the "flag" of the map that
// sends it. Replies carry the code of the command they answer.
enum Command : int {
    STATUS_ANSWER = 0x00,                     // "cmd"; answers each status frame (reply::STATUS)
    GET_CAMERA_SOFTWARE_VER = 0x02,           // then GET_CAMERA_CHANNEL_INFO
    GET_STORAGE_CAPACITY = 0x03,
    GET_CAMERA_CHANNEL_INFO = 0x04,
    GET_CAMERA_LONLAT = 0x08,
    DEV_STORAGE_CLEAR = 0x11,                 // "clearCardTag"
    SET_CAMERA_MODE = 0x15,                   // "mode"; no sender in the station
    TRIGGER_CAMERA_SHOT = 0x20,
    CONFIG_CAMERA_WORK_MODE = 0x21,           // "captureMode", "trigerType", "pwmTime", "timeInterval"
    CAMERA_EXPOSURE_CONFIG = 0x23,            // "data"
    ADJUST_CAMERA_EXPOSURE = 0x24,            // "data1" (int), "data2", "data3" (float)
    CORRECT_CAMERA_TIME = 0x43,
    CAMERA_PIC_PASS_TO_LINK_SWITCH = 0x50,    // "data"
    CAMERA_NETWORK_PORT_ENABLE_SWITCH = 0x51, // "cmd"
    SET_FTP_FILE_NO = 0x53,                   // "data1" .. "data4"
    GET_FTP_FILE_NO = 0x54,                   // answered by FTP_FILE_NO_REPLY, reported under this code
    FTP_FILE_NO_REPLY = 0x56,                 // a reply frame's code only
    SET_CAMERA_ADDRESS = 0x80,                // this and the next three: frames of SETUP_CAMERA_NETWORK
    SET_STATION_ADDRESS = 0x81,
    SET_STATION_PORTS = 0x83,
    END_NETWORK_SETUP = 0x91,
    REBOOT_CAMERA = 0x90,
    SET_POWER_MODE = 0x92,                    // "powerMode"
    CAMERA_CONFIG_RUN_RENWU = 0x93,           // the timed task: "captureMode", "triggerOpen", "repeat",
                                              // "beginTime", "endTime", "timeInterval"
    ANNOUNCE_FIRMWARE_UPGRADE = 0x94,
    GREY_BOARD_SHOT = 0x95,                   // "data"
    // Flags the socket turns into several frames, or into none.
    QUERY_CAMERA_DETAILS = 0xA0,              // "captureModeQuery", "powerModeQuery", "captureRenwuModeQuery"
    SETUP_CAMERA_NETWORK = 0xF0,              // "ip", "localIp", "cmd", "file", "video"
    CLEAR_SOCKET = 0xF5,                      // the socket closes and goes
};

// The media socket takes no command frames: only the hub's word that the
// picture it handed up is stored, on which the camera hears
// PICTURE_CONFIRMATION (a DataFrameRequest), and CLEAR_SOCKET.
constexpr int PICTURE_STORED = 82;
constexpr int PICTURE_CONFIRMATION = 82;

// Flags a server unit acts on itself; every map also goes to its sockets.
namespace unit {
enum Flag : int {
    CLEAR_CONNECTIONS = 1, // every connection closes, the unit stops listening
    FORGET_CAMERA = 2,     // "key": the serial number leaves the device hash
    DROP_SOCKET = 3,       // "isocket": that socket leaves its camera
    REMOVE_CAMERA = 0xF1,  // "sn", "vorn": out of both tables, its socket closed
};
// The "flag" of a new daily schedule (slotOnSetCameraFormatRebootTime).
inline constexpr char SCHEDULE[] = "FromatReboot";
} // namespace unit

// Reply flags that are no command code.
namespace reply {
enum Flag : int {
    STATUS = 0,           // a status report, or its temperature (the status frame's code)
    FAILED = -1,          // a reply that failed
    CAMERA_SILENT = 1009, // no status frame in time ("sn")
};
} // namespace reply

// "EventType" of the hub's ServerEventMaps, and of the main window's own
// events to the camera list.
namespace event {
enum Type : int {
    WORK_MODE = 33,                // work-mode reply, "cameraName"
    TIMED_TASK = 147,              // timed-task reply, "CamName"
    GREY_BOARD = 149,              // grey-board shot reply or time-out, "camera"
    UPLOAD_FINISHED_COUNT = 999,   // "all"
    TRANSFER_PROGRESS = 1000,      // "Progress", "download", "all", "url"
    CAMERA_CONNECTED = 1001,       // "socket", "ip", "port"
    CAMERA_REPLY = 1002,           // every reply and status report
    STORAGE = 1004,
    POSITION = 1005,
    PICTURE_SAVED = 1006,          // "url", "cameraNO"
    FIRMWARE_DELIVERED = 1007,     // "sn", "descriptor"
    SOFTWARE_VERSION = 1008,
    CAMERA_OFFLINE = 1009,         // "sn"
    REPLY_FAILED = 1019,
    SHOT = 1020,
    EXPOSURE_MODE_CHANGED = 1023,
    EXPOSURE_REFUSED = 1024,
    PICTURE_PASS_FAILED = 1050,
    VIDEO_SWITCH_FAILED = 1053,    // a reply that differs, or none in time ("data" -1)
    FIRMWARE_UPLOAD_STARTED = 2000, // "version"
    CAMERA_SAVED = 2001,
    VIDEO_SWITCH_DONE = 2053,
};
} // namespace event

// Map keys.
namespace key {
// Every command and reply map; "EventType" every event.
inline constexpr char flag[] = "flag";
inline constexpr char descriptor[] = "descriptor";
inline constexpr char sn[] = "sn";
inline constexpr char eventType[] = "EventType";
// Command payloads.
inline constexpr char cmd[] = "cmd";
inline constexpr char data[] = "data";
inline constexpr char data1[] = "data1";
inline constexpr char data2[] = "data2";
inline constexpr char data3[] = "data3";
inline constexpr char data4[] = "data4";
inline constexpr char mode[] = "mode";
inline constexpr char clearCardTag[] = "clearCardTag";
inline constexpr char rebootTag[] = "rebootTag"; // travels with a scheduled reboot, unread
inline constexpr char cameraLonLat[] = "cameraLonLat"; // travels with a position query, unread
inline constexpr char powerMode[] = "powerMode";
inline constexpr char captureMode[] = "captureMode";
inline constexpr char trigerType[] = "trigerType";
inline constexpr char pwmTime[] = "pwmTime";
inline constexpr char timeInterval[] = "timeInterval";
inline constexpr char triggerOpen[] = "triggerOpen";
inline constexpr char repeat[] = "repeat";
inline constexpr char beginTime[] = "beginTime";
inline constexpr char endTime[] = "endTime";
inline constexpr char captureModeQuery[] = "captureModeQuery";
inline constexpr char powerModeQuery[] = "powerModeQuery";
inline constexpr char captureRenwuModeQuery[] = "captureRenwuModeQuery";
inline constexpr char ip[] = "ip";
inline constexpr char localIp[] = "localIp";
inline constexpr char file[] = "file";
inline constexpr char video[] = "video";
// Unit flags.
inline constexpr char forgetKey[] = "key";
inline constexpr char isocket[] = "isocket";
inline constexpr char vorn[] = "vorn";
// A unit's start parameters and daily schedule.
inline constexpr char ipAddr[] = "ipAddr";
inline constexpr char port[] = "port";
inline constexpr char type[] = "type";
inline constexpr char maxConnections[] = "maxConnections";
inline constexpr char formatTime[] = "formatTime";
inline constexpr char clearTime[] = "clearTime";
inline constexpr char rebootTime[] = "rebootTime";
inline constexpr char isClear[] = "isClear";
inline constexpr char isReboot[] = "isReboot";
// Replies ("ip", "port" and "type" as above).
inline constexpr char status[] = "status";
inline constexpr char tem[] = "tem";
inline constexpr char quality[] = "quality";
inline constexpr char isNew[] = "new";
inline constexpr char temperature[] = "temperature";
inline constexpr char version[] = "version";
inline constexpr char totalCapicity[] = "totalCapicity";
inline constexpr char leftCapicity[] = "leftCapicity";
inline constexpr char count[] = "count";
inline constexpr char lon[] = "lon";
inline constexpr char lat[] = "lat";
inline constexpr char clear[] = "clear";
inline constexpr char triggerType[] = "triggerType";
inline constexpr char paraOne[] = "paraOne";
inline constexpr char paraTwo[] = "paraTwo";
inline constexpr char paraThree[] = "paraThree";
inline constexpr char paraFour[] = "paraFour";
inline constexpr char iFrameLen[] = "iFrameLen";
inline constexpr char open[] = "open";
inline constexpr char begintime[] = "begintime";
inline constexpr char endtime[] = "endtime";
inline constexpr char workmode[] = "workmode";
inline constexpr char paraone[] = "paraone";
inline constexpr char paratwo[] = "paratwo";
// "channel1" .. "channel6" of the channel reply; "data1" .. "data4" above.
inline QString channel(int n) { return QStringLiteral("channel%1").arg(n); }
// Events.
inline constexpr char url[] = "url";
inline constexpr char cameraNO[] = "cameraNO";
inline constexpr char socket[] = "socket";
inline constexpr char camera[] = "camera";
inline constexpr char cameraName[] = "cameraName";
inline constexpr char camName[] = "CamName";
} // namespace key

} // namespace camproto
