# Every fuzz target: fuzz/<Name>Fuzzer.cpp with its seeds in
# fuzz/seeds/<Name>Fuzzer/, and the libraries it links. Read by the libFuzzer
# build (fuzz/CMakeLists.txt) and by the corpus replay of the test suite
# (tests/fuzz/), so a target is listed once.
rastrel_fuzzer(ProbeImageSize rastrel_imaging)
rastrel_fuzzer(ReadPcx rastrel_imaging)
rastrel_fuzzer(WarpImage rastrel_imaging)
rastrel_fuzzer(ReadWorldFile rastrel_raster)
rastrel_fuzzer(CheckReply rastrel_acquisition)
rastrel_fuzzer(IniFile rastrel_platform)
rastrel_fuzzer(ReplyHeaders rastrel_platform)
rastrel_fuzzer(Catalogue rastrel_crs)
rastrel_fuzzer(Correction1965 rastrel_crs)
rastrel_fuzzer(ServiceDefinition rastrel_services rastrel_raster)
rastrel_fuzzer(LanguageFile rastrel_gui)
rastrel_fuzzer(Lisp rastrel_cadhost_core)
rastrel_fuzzer(UstnBasic rastrel_cadhost_ustn)
rastrel_fuzzer(DxfReader rastrel_cadhost_core)
rastrel_fuzzer(InputScript rastrel_cadhost_core)
rastrel_fuzzer(HostBusValue rastrel_hostbus Qt6::DBus)
rastrel_fuzzer(ReadCapabilities rastrel_services)
rastrel_fuzzer(ReadWmtsCapabilities rastrel_services)
rastrel_fuzzer(UpdateFile rastrel_app)
rastrel_fuzzer(MosaicImage rastrel_imaging)
