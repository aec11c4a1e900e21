import QtQuick 2.12
import QtQuick.Window 2.12
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import QtQuick.Layouts 1.12

Rectangle {
    id: loginPage
    objectName: "loginItem"
    width: 370
    height: 403
    radius: 8

    signal signalCloseLogin()
    signal signalDoLogin(var dataMap)
    signal positionChanged(int x, int y)

    function toLogin() {
        signalDoLogin(userText.text + " " + pwdText.text + " " + (pwdRemeber.checked ? "1" : "0"))
    }
    function setUserName(name) { userText.text = name }
    function setPwd(pwd) { pwdText.text = pwd }
    function setPwdRemeber(remeber) { pwdRemeber.checked = remeber ? true : false }
    function setErrTxt(str) { alarmText.text = str }
    function slotSetInfo(info) { }

    Rectangle {
        id: rightArea
        anchors.fill: parent
        anchors.margins: 0
        color: "#FFFFFF"
        radius: 8
        border.width: 1
        border.color: "#999999"

        Image {
            id: btnClose
            width: 24; height: 24
            anchors.top: parent.top; anchors.right: parent.right
            source: closeArea.containsMouse ? "qrc:/img/login/close-Login-hover.png" : "qrc:/img/login/close-Login.png"
            MouseArea {
                id: closeArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: loginPage.signalCloseLogin()
            }
        }

        Image {
            id: logo
            width: 217; height: 24
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top; anchors.topMargin: 30
            source: "qrc:/img/public/logo.png"
        }

        Text {
            id: userPwdText
            width: 154; height: 20
            anchors.top: parent.top; anchors.topMargin: 94
            anchors.right: parent.right; anchors.rightMargin: 178
            text: qsTr("请输入您的用户名和密码")
            font.pixelSize: 14; font.bold: true
        }

        Rectangle {
            id: userRec
            width: 302; height: 40; radius: 4
            border.width: 1; border.color: "#FF979797"
            anchors.top: parent.top; anchors.topMargin: 127
            anchors.right: parent.right; anchors.rightMargin: 30
            Item {
                id: userIcon
                width: 58
                anchors.left: parent.left; anchors.top: parent.top; anchors.bottom: parent.bottom
                anchors.margins: 1
                Image {
                    width: 18; height: 18
                    anchors.centerIn: parent
                    source: userText.activeFocus ? "qrc:/img/login/user-Login-hover.png" : "qrc:/img/login/user-Login.png"
                }
            }
            TextField {
                id: userText
                objectName: "userText"
                anchors.left: userIcon.right; anchors.right: parent.right
                anchors.top: parent.top; anchors.bottom: parent.bottom
                anchors.margins: 1
                font.pixelSize: 17
                maximumLength: 20
                focus: true
                style: TextFieldStyle {
                    background: Rectangle { color: "transparent" }
                    placeholderTextColor: "#999999"
                }
                Keys.onReturnPressed: loginPage.toLogin()
                Keys.onEnterPressed: loginPage.toLogin()
            }
        }

        Rectangle {
            id: pwdRec
            width: 302; height: 40; radius: 4
            border.width: 1; border.color: "#FF979797"
            anchors.top: userRec.bottom; anchors.topMargin: 24
            anchors.right: parent.right; anchors.rightMargin: 30
            Item {
                id: pwdIcon
                width: 58
                anchors.left: parent.left; anchors.top: parent.top; anchors.bottom: parent.bottom
                anchors.margins: 1
                Image {
                    width: 18; height: 18
                    anchors.centerIn: parent
                    source: pwdText.activeFocus ? "qrc:/img/login/pwd_copy.png" : "qrc:/img/login/pwd.png"
                }
            }
            TextField {
                id: pwdText
                objectName: "pwdText"
                anchors.left: pwdIcon.right; anchors.right: parent.right
                anchors.top: parent.top; anchors.bottom: parent.bottom
                anchors.margins: 1
                echoMode: TextInput.Password
                font.pixelSize: 17
                maximumLength: 20
                style: TextFieldStyle {
                    background: Rectangle { color: "transparent" }
                    placeholderTextColor: "#999999"
                }
                Keys.onReturnPressed: loginPage.toLogin()
                Keys.onEnterPressed: loginPage.toLogin()
            }
        }

        // The alarm line stands in the free band between the remember box
        // and the login button, as wide as the fields: beside the box it
        // ran over "记住密码", and 154 pixels cut the refusal's text.
        Text {
            id: alarmText
            objectName: "alarmText"
            height: 20
            anchors.top: pwdRemeber.bottom; anchors.topMargin: 20
            anchors.left: pwdRec.left; anchors.right: pwdRec.right
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            color: "red"
            font.pixelSize: 12; font.bold: true
            text: ""
        }

        CheckBox {
            id: pwdRemeber
            objectName: "pwdRemeber"
            anchors.top: pwdRec.bottom; anchors.topMargin: 25
            anchors.right: parent.right; anchors.rightMargin: 93
            text: "记住密码"
        }

        Rectangle {
            id: loginbtn
            objectName: "loginbtn"
            width: 302; height: 45
            color: "#399D2B"; radius: 4
            anchors.top: pwdRemeber.bottom; anchors.topMargin: 62
            anchors.right: parent.right; anchors.rightMargin: 30
            Text {
                anchors.centerIn: parent
                text: qsTr("登录")
                color: "#FFFFFFFF"
                font.pixelSize: 16; font.bold: true
            }
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                onClicked: loginPage.toLogin()
            }
        }
    }
}
