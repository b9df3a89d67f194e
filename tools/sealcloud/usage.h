// The help texts of the sealcloud program: the whole program, and each administration command.
#pragma once

namespace sealcloud {

// Help for the program as a whole: the commands, the serve options and the exit statuses. Being
// inline constexpr, each of these texts is one array shared by every file that includes this
// header.
inline constexpr char kUsage[] =
    "usage: sealcloud [serve] --data DIR [--listen ADDR:PORT] [--config FILE] [--log FILE]\n"
    "       sealcloud seal add --data DIR --from-ukey UKEY [--slot N] [seal options]\n"
    "       sealcloud seal list --data DIR [--format text|json]\n"
    "       sealcloud seal remove --data DIR SERIAL\n"
    "       sealcloud log list --data DIR [filters] [--format text|json|csv]\n"
    "       sealcloud log export --data DIR -o FILE [filters] [--format json|csv]\n"
    "       sealcloud --version | sealcloud --help | sealcloud COMMAND --help\n"
    "\n"
    "The cloud seal service of the seal system's cloud client. Its seal registry and signing log\n"
    "live in DIR/sealcloud.db (SQLite), made on first use; a DIR/service.json found then is\n"
    "imported once and left alone afterwards. The registry is read at every request, so seals\n"
    "added or removed by the commands below are served at once, without a restart.\n"
    "\n"
    "serve (the default):\n"
    "  --data DIR          data folder (required)\n"
    "  --listen ADDR:PORT  address to listen on (default 127.0.0.1:0; port 0 picks a free\n"
    "                      port); the bound address is printed as \"listening on URL\"\n"
    "  --config FILE       profile with [SERVER] RequestKey and PictureKey\n"
    "                      (default DIR/config.ini; it must exist)\n"
    "  --log FILE          request log, one line per request or refusal (default: standard\n"
    "                      error)\n"
    "\n"
    "Stop it with SIGINT or SIGTERM. Exit status: 0 after a stop, 1 when the data folder,\n"
    "the config, the log or the address cannot be used, 64 for a usage error.\n";

// Help for seal add. For each seal field, an option wins over what the slot's seal holds, and that
// wins over what the certificate gives. The picture falls back from FILE to the slot's picture,
// and then to a plain ring.
inline constexpr char kSealAddUsage[] =
    "usage: sealcloud seal add --data DIR --from-ukey UKEY [--slot N] [--name TEXT]\n"
    "                          [--company TEXT] [--code TEXT] [--type-name TEXT]\n"
    "                          [--credit-code TEXT] [--valid-from TEXT] [--valid-to TEXT]\n"
    "                          [--picture FILE] [--replace]\n"
    "\n"
    "Registers the signing certificates of the software key device UKEY: one seal per slot\n"
    "(or only slot N), bound to the certificate's serial number. The seal's name, code and\n"
    "type come from the seal the slot holds, the company from the certificate's subject (O),\n"
    "the validity from the certificate; the options replace them. The picture is FILE (a\n"
    "run-length picture) when given, else the slot's run-length seal picture, else a plain\n"
    "ring. The seal may be used in CAD (applications \"1,4\").\n"
    "A serial already registered is an error unless --replace is given.\n"
    "Prints one line per registered seal: serial and name.\n";

// Help for seal list, whose only formats are text and json.
inline constexpr char kSealListUsage[] =
    "usage: sealcloud seal list --data DIR [--format text|json]\n"
    "\n"
    "Shows the registered seals: serial, name, code, company, type and validity.\n";

// Help for seal remove, whose one positional word is the certificate serial.
inline constexpr char kSealRemoveUsage[] =
    "usage: sealcloud seal remove --data DIR SERIAL\n"
    "\n"
    "Removes the seal bound to the certificate serial SERIAL; it is no longer served.\n"
    "Exit status 1 when no seal has that serial.\n";

// Help for both log commands, which share the filters. --since is inclusive and --until exclusive,
// so two ranges that share a bound take each log once. export defaults to csv and, unlike list,
// has no text format.
inline constexpr char kLogUsage[] =
    "usage: sealcloud log list --data DIR [filters] [--format text|json|csv]\n"
    "       sealcloud log export --data DIR -o FILE [filters] [--format json|csv]\n"
    "\n"
    "Shows (list) or writes to FILE (export; default format csv) the signing logs the\n"
    "service received, oldest first.\n"
    "\n"
    "filters:\n"
    "  --since TIME     received at or after TIME\n"
    "  --until TIME     received before TIME\n"
    "  --cert SERIAL    logs of the certificate SERIAL (the log's keySn)\n"
    "  --drawing NAME   logs of the drawing NAME (the log's signetDocument)\n"
    "TIME is UTC: YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS (a trailing Z is allowed).\n"
    "\n"
    "Each entry has: id, received (UTC), peer (the client's address), cert, drawing,\n"
    "seal code, and the log itself (json: the object; csv: its compact JSON text).\n";

}  // namespace sealcloud
