// The one table of params.ini: PARAM(enum name, section, key, default as the file would hold it).
// Included twice by ProgramParams.h/.cpp; add a key by appending one line.
PARAM(SetupSost, "Main", "setup_sost", "0")         // 1: a downloaded data update waits
PARAM(UpdReg, "Main", "upd_reg", "0")               // 1: an update was installed, refresh at next start
PARAM(LastUpdate, "Main", "last_update", "")        // day of the month of the last answered check
PARAM(AutoUpdate, "Main", "auto_update", "1")       // 2 automatic, 1 ask first, 0 off
PARAM(ShowDemoDb, "Main", "show_demo_db", "1")      // 0: the demonstration offer is not made
PARAM(ProxyMode, "Proxy", "mode", "system")         // anything but "system" is manual
PARAM(ManualUseProxy, "Proxy", "manual_use_proxy", "0")
PARAM(ManualProxyName, "Proxy", "manual_proxy_name", "")
PARAM(ManualProxyPort, "Proxy", "manual_proxy_port", "80")
