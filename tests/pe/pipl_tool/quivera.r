/* The effect's property list (version 1.0.31; the 64-bit list declares threaded rendering
   with effect version 13.28, eSVR) in the input language of the host's PiPL tool. The .rrc
   files beside it are the tool's output with its comments, its two helper macro
   definitions and the blanks at line ends taken out and LF line ends
   (pipl_tool_test.py defines the macros again):
   PiPLtool.exe from the Resources folder of the After Effects SDK, run under Wine on this
   file preprocessed for each architecture:
       x86_64-w64-mingw32-cpp -P quivera.r > quivera_win64.rr   (i686-w64-mingw32-cpp: win32)
       wine PiPLtool.exe quivera_win64.rr quivera_win64.rrc
   pipl_tool_test.py holds our generator's bytes for the same properties against them. */
resource 'PiPL' (16000) {
	{
		Kind { AEEffect },
		Name { "Quivera" },
		Category { "Orvalen" },
#ifdef _WIN64
		CodeWin64X86 { "PluginMain" },
#else
		CodeWin32X86 { "PluginMain" },
#endif
		AE_Effect_Version { 524319 },
		AE_PiPL_Version { 2, 0 },
#ifdef _WIN64
		AE_Effect_Spec_Version { 13, 28 },
#else
		AE_Effect_Spec_Version { 12, 14 },
#endif
		AE_Effect_Info_Flags { 0 },
		AE_Effect_Global_OutFlags { 0x02000204 },
#ifdef _WIN64
		AE_Effect_Global_OutFlags_2 { 0x08001488 },
#else
		AE_Effect_Global_OutFlags_2 { 0x1488 },
#endif
		AE_Effect_Match_Name { "ORVALEN Quivera" },
		AE_Reserved_Info { 0 }
	}
};
