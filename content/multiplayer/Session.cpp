// The session controller and its menu. The buttons sit on the canvas beside
// the menu panel (not in it): the panel hides once the device is in a room,
// while the join and disconnect buttons still show.

#include <string>

#include "content/multiplayer/Multiplayer.h"
#include "content/ui/Widgets.h"
#include "engine/Engine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/net/Class1.h"
#include "game/net/LocalOBJ.h"
#include "game/net/localhost.h"

namespace content::multiplayer {

using namespace engine;

void BuildProps() {
    // A row of cones beside the start, each replicated with its pose and motion.
    for (int i = 0; i < 3; ++i) {
        GameObject* cone = BuildCone("Cone " + std::to_string(i + 1));
        cone->transform()->SetPosition({6.0f, 0.0f, 8.0f + 3.0f * static_cast<float>(i)});
        auto* record = cone->AddComponent<varnel::LocalOBJ>();
        record->basegobj = ConeTemplateIndex();
        record->sendpos = record->sendrot = record->sendrigidbody = true;
    }
}

void BuildSession() {
    // The controller sends the records of the frame it runs in: after the objects refreshed them.
    SetExecutionOrder<varnel::localhost>(100);

    auto* canvas = GameObject::Create("NetCanvas");
    auto* panel = GameObject::Create("NetMenu", canvas->transform());
    ui::Label("Title", panel->transform(), "بازی گروهی", ui::Plain());
    ui::Label("Hint", panel->transform(), "نشانی و درگاه را بنویسید، سپس میزبانی کنید یا بپیوندید", ui::Plain());
    Button* hostButton =
        ui::MakeButton("HostButton", canvas->transform(), "میزبانی", ui::CaptionAt::ChildText, ui::Plain());
    Button* joinButton =
        ui::MakeButton("JoinButton", canvas->transform(), "پیوستن", ui::CaptionAt::ChildText, ui::Plain());
    Button* leaveButton =
        ui::MakeButton("DisconnectButton", canvas->transform(), "قطع اتصال", ui::CaptionAt::ChildText, ui::Plain());

    // The socket bridge runs the session threads' socket calls on the main thread; it is kept across
    // scene loads, so a second visit finds the first one.
    if (!FindObjectOfType<ClassLibrary1::Class1>(true))
        GameObject::Create("SocketBridge")->AddComponent<ClassLibrary1::Class1>();

    auto* session = GameObject::Create("NetSession")->AddComponent<varnel::localhost>();
    session->B_join = hostButton;
    session->B_connect = joinButton;
    session->B_disconnect = leaveButton;
    session->ui = panel;
    session->port = 7777;
    for (GameObject* t : CopyTemplates()) session->basesGs.emplace_back(t);
}

}  // namespace content::multiplayer
