// The platform's one channel for log lines shown to the user. It turns
// UTF-8 texts into lines with a fixed prefix per kind and emits them; the
// host connects the signals to its console view. No history is kept; lines
// emitted before the host connects are lost. GUI thread only.
#pragma once

#include <engine/EngineExport.h>

#include <QObject>
#include <QString>

#include <string>

namespace e3d {

class ENGINE_EXPORT Console : public QObject
{
    Q_OBJECT
public:
    // The singleton, created on first use.
    static Console* Instance();
    // Deletes the console; a later Instance() makes a new one.
    void Destroy();

    void Message(const std::string& text);   // no prefix
    void Prompt(const std::string& text);    // "提示："
    void Warning(const std::string& text);   // "警告："
    void Error(const std::string& text);     // "错误："
    void Command(const std::string& text);   // "命令："
    void WaitKey();

signals:
    void message(QString line);
    void prompt(QString line);
    void warning(QString line);
    void error(QString line);
    void command(QString line);
    void waitKey();

private:
    Console();
    ~Console() override;

    static Console* instance;
};

} // namespace e3d
