list(APPEND RASTREL_CLI_LIBS rastrel_crs)
