#!/bin/sh
# Fails when a message of the sources has no translation in the catalog:
#   check_catalog.sh CATALOG.po WORK_PREFIX XGETTEXT [XGETTEXT ARGUMENTS] SOURCES...
set -eu
catalog=$1 work=$2 xgettext=$3
shift 3
"$xgettext" "$@" -o "$work.pot"
msgcmp "$catalog" "$work.pot"
