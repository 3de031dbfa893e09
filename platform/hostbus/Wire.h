#pragma once
// Conversion between the layer's values and bus values. Internal to the
// host bus; nothing above platform/hostbus includes this.
#include <QDBusMessage>
#include <QVariant>

#include "platform/hostbus/HostValue.h"

namespace rastrel::hostbus::wire {

void RegisterTypes();
// `peer` is the service the value is sent to (object references of that
// service travel as plain paths, others as (service, path)).
QVariant ToWire(const QVariant& value, const QString& peer);
// `peer` is the service the value came from (plain paths belong to it).
QVariant FromWire(const QVariant& value, const QString& peer);

CallResult DecodeReply(const QDBusMessage& reply, const QString& peer);

}  // namespace rastrel::hostbus::wire
