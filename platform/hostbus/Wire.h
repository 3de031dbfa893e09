#pragma once
// Conversion between the layer's values and bus values. Internal to the
// host bus; nothing above platform/hostbus includes this.
#include <QDBusMessage>
#include <QVariant>

#include "platform/hostbus/HostValue.h"

namespace rastrel::hostbus::wire {

void RegisterTypes();
// Plain paths always stand for objects of the called host. `peer` names
// that host (empty inside the host itself): its references travel as plain
// paths, all others as (service, path).
QVariant ToWire(const QVariant& value, const QString& peer);
// `peer` is the service the value came from (plain paths belong to it).
QVariant FromWire(const QVariant& value, const QString& peer);

CallResult DecodeReply(const QDBusMessage& reply, const QString& peer);

}  // namespace rastrel::hostbus::wire
