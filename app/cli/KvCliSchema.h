// The JSON Schema (draft 2020-12) of the configuration document that `kvcfg read` prints and
// `kvcfg write` and `kvcfg apply` take, made from the members' own descriptions.
#pragma once

#include <QJsonObject>

QJsonObject KvCliConfigSchema();
