// An agent library that lacks TbsMethodLoadEvent: jotwell must refuse to bind it.
extern "C" __attribute__((visibility("default"))) int TbsRegister() { return 0; }
extern "C" __attribute__((visibility("default"))) int TbsRegisterCallbacks(unsigned long, unsigned long, unsigned long,
                                                                           unsigned long) {
  return 0;
}
