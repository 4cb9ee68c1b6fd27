# The whole answer processing, with the widgets its printing warning needs (offscreen).
zelko_fuzz_target(sync_response zelko_backoffice)
