// The one table of system settings: SETTING(enum name, key in system.ini, compiled default).
// Included twice by SystemSettings.h/.cpp; add a setting by appending one line.
// A host and a link suffix for each store; the engine's store table names the pair of each.
SETTING(StoreHostOzon, "store_host_ozon", "ozon.ru")
SETTING(StoreHostStoreB, "store_host_storeb", "storeb.ru")
SETTING(StoreHostStoreZ, "store_host_storez", "storez.ru")
SETTING(StoreHostYakaboo, "store_host_yakaboo", "yakaboo.ua")
SETTING(StoreSuffixOzon, "store_suffix_ozon", "?partner=shelfora")
SETTING(StoreSuffixStoreB, "store_suffix_storeb", "?partner=shelfora")
SETTING(StoreSuffixStoreZ, "store_suffix_storez", "?partner=shelfora")
SETTING(StoreSuffixYakaboo, "store_suffix_yakaboo", "?partner=shelfora")
SETTING(SiteUrl, "site_url", "http://shelfora.ru/")
// Updates are code: their address is https only; empty means no update check.
SETTING(UpdateUrl, "update_url", "https://update.shelfora.ru/update.php")
SETTING(ContactEmail, "contact_email", "support@shelfora.ru")
// Empty: the system's trusted roots.
SETTING(CaBundle, "ca_bundle", "")
// Ed25519 public key (base64) that every update archive's signature is checked against;
// without one no update is installed.
SETTING(UpdateSigningKey, "update_signing_key", "")
// Command that opens the desktop's network (proxy) settings; empty: that button is disabled.
SETTING(NetworkSettingsCommand, "network_settings_command", "")
