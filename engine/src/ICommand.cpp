/*
 * Gives commands their common life: construction registers a command under its key, a button click
 * or MessageCenter calls OnAction(), and that logs the command, prepares it and executes it. Tools
 * and plain commands differ in the preparing step. A Gizmo makes itself the current tool there,
 * while a CommandPlugin does nothing. The many empty bodies are defaults for derived classes to
 * override.
 */
#include <engine/CommandPlugin.h>
#include <engine/Console.h>
#include <engine/Gizmo.h>
#include <engine/MessageCenter.h>

#include <QHBoxLayout>
#include <QToolButton>

namespace e3d {

namespace {

// Looks the text up in the "QObject" translation context; without a matching translation it comes
// back unchanged.
QString qtText(const std::string& utf8)
{
    return QObject::tr(utf8.c_str());
}

} // namespace

// ------------------------------------------------------------------ ICommand
ICommand::ICommand() : QObject(nullptr) {}

ICommand::~ICommand() = default;

void ICommand::setStatbarTip(QString text)
{
    emit statbarTip(text);
}

void ICommand::createselfUI(QWidget* parent, QHBoxLayout* layout)
{
    // The parent owns the button. A second call makes another one and toolButton then points to
    // the newest, while the earlier button stays connected.
    toolButton = new QToolButton(parent);
    const QString text = qtText(Name());
    toolButton->setObjectName(text);
    toolButton->setMinimumSize(60, 60);
    toolButton->setIcon(GetIcon());
    toolButton->setIconSize(QSize(32, 32));
    toolButton->setCheckable(true);
    toolButton->setChecked(false);
    toolButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolButton->setText(text);
    toolButton->setToolTip(qtText(ToolTip()));
    if (layout)
        layout->addWidget(toolButton, 0, Qt::Alignment());
    connect(toolButton, &QToolButton::clicked, this, &ICommand::OnAction);
    // setChecked does not emit clicked, so reporting the run state cannot start the command again.
    connect(this, &ICommand::isrun, toolButton, &QToolButton::setChecked);
}

void ICommand::OnAction()
{
    Console::Instance()->Command(Key() + " " + Name());
    // Must come before Execute(): for a Gizmo this ends the previous tool and activates the new
    // one.
    OnBeforeExcute();
    Execute();
}

// --------------------------------------------------------------------- ITool
ITool::ITool() = default;
ITool::~ITool() = default;

bool ITool::IsTool()
{
    return true;
}

// --------------------------------------------------------------- CommandBase
template <class Interface>
CommandBase<Interface>::CommandBase(const std::string& commandKey) : key(commandKey)
{
    // The derived parts do not exist yet at this point, so the registry may store the pointer but
    // must not call virtual methods on it.
    MessageCenter::RegistCommand(key, this);
}

// The constructor template is defined in this source file, so other sources can link only against
// the instantiations made here.
template class CommandBase<ITool>;
template class CommandBase<ICommand>;

// --------------------------------------------------------------------- Gizmo
Gizmo::Gizmo(const std::string& key) : CommandBase<ITool>(key) {}
Gizmo::~Gizmo() = default;

void Gizmo::Execute() {}
bool Gizmo::IsTool() { return true; }

void Gizmo::OnBeforeExcute()
{
    // Starting the current tool again also deactivates it first. During a pause the call is
    // skipped: PauseCurrentTool has already made this tool current, and the waiting tool must stay
    // active.
    if (MessageCenter::currentTool && !MessageCenter::isPauseTool)
        MessageCenter::currentTool->Deactive();
    MessageCenter::currentTool = this;
    Active();
}

void Gizmo::OnKeyPress(QKeyEvent*) {}
void Gizmo::OnKeyRelease(QKeyEvent*) {}
void Gizmo::OnMouseMove(QMouseEvent*) {}
void Gizmo::OnMousePress(QMouseEvent*) {}
void Gizmo::OnMouseRelease(QMouseEvent*) {}
void Gizmo::OnMouseDoubleClick(QMouseEvent*) {}
void Gizmo::OnMouseWheel(QWheelEvent*) {}
int Gizmo::MessageEvent(int, long long, long long) { return 0; }
void Gizmo::Active() {}
void Gizmo::Deactive() {}
void Gizmo::onFormAction(QString) {}
void Gizmo::onFormAction(int, QString) {}
void Gizmo::onFormAction(int, double) {}

// ------------------------------------------------------------- CommandPlugin
CommandPlugin::CommandPlugin(const std::string& key) : CommandBase<ICommand>(key) {}
CommandPlugin::~CommandPlugin() = default;

void CommandPlugin::Execute() {}
bool CommandPlugin::IsTool() { return false; }
void CommandPlugin::OnBeforeExcute() {}

} // namespace e3d
