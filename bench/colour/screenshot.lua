-- Loaded by player_psnr.sh into mpv: once the clip has played to its last
-- picture (kept open, paused), waits for the picture to settle, saves the
-- window as the viewer sees it and quits.
local out = mp.get_opt("shot")
mp.observe_property("eof-reached", "bool", function(_, reached)
    if not reached then return end
    mp.add_timeout(1.0, function()
        mp.commandv("screenshot-to-file", out, "window")
        mp.command("quit")
    end)
end)
