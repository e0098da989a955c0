/*
 * Dispatches the calling thread's pending Qt events, whose handlers may re-enter callers.
 */
#include "system/message_pump.h"

#include <QCoreApplication>

void processPendingMessages()
{
    QCoreApplication::processEvents();
}
