// placeholder, being written
#include "SocketLayer.h"
ESocketError::ESocketError(const QString &Message) : std::runtime_error(Message.toStdString()) {}
