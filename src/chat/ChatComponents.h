// The messenger's components that scene files can name.
#pragma once

namespace chat {

void registerChatComponents();

}  // namespace chat
