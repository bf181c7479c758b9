-- The parts of WirePlumber's own configuration (main.lua.d, policy.lua.d) that link a video stream to its source,
-- in the form those files build with their load_module() and load_script().
components = {
  { "libwireplumber-module-metadata", type = "module" },
  { "libwireplumber-module-default-nodes", type = "module", args = { ["use-persistent-storage"] = false } },
  { "libwireplumber-module-default-nodes-api", type = "module" },
  { "libwireplumber-module-si-node", type = "module" },
  { "libwireplumber-module-si-audio-adapter", type = "module" },
  { "libwireplumber-module-si-standard-link", type = "module" },
  { "libwireplumber-module-si-audio-endpoint", type = "module" },
  { "create-item.lua", type = "script/lua", args = {} },
  { "policy-node.lua", type = "script/lua", args = { ["move"] = true, ["follow"] = true } },
}
