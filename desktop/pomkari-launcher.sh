#!/bin/sh
# Starts Pomkari as installed. On a user's first start, when there is
# neither a settings folder of their own nor a common one nor one beside
# the program, the user gets a folder of their own with an empty store in
# it, so the program opens ready to use and never writes into the program's
# folder.
libdir=$(dirname "$(readlink -f "$0")")/../lib/pomkari
user_dir="${XDG_CONFIG_HOME:-$HOME/.config}/Orvintel/Pomkari"
common_dir="${XDG_CONFIG_DIRS:-/etc/xdg}"
common_dir="${common_dir%%:*}/Orvintel/Pomkari"
if [ ! -d "$user_dir" ] && [ ! -d "$common_dir" ] && [ ! -d "$libdir/config" ]; then
  if mkdir -p "$user_dir" &&
     "$libdir/pomkari-cli" create-store "$user_dir/Pomkari.fdb" >/dev/null; then
    printf '[MailDB]\nServer=\nDBPath=%s\n' "$user_dir/Pomkari.fdb" > "$user_dir/pomkari.ini"
  fi
fi
exec "$libdir/pomkari" "$@"
