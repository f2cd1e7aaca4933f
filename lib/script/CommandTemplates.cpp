// The built-in vocabulary: one command template a line, object word first ("direct" when there
// is no colon), then every parameter with its default. The list below is the only copy; it is
// expanded twice, into the narrow and the wide table, so the two cannot drift apart.
#include "script/CommandTemplates.h"

namespace qorv {

// clang-format off
#define QORV_COMMAND_TEMPLATES(X) \
    X("character:openmodel(model=,filename=$)") \
    X("character:casting(name=$,model=$)") \
    X("character:setvoice(name=$,voicetype=man_ja,adjlevel=1.0,adjlpf=0.75)") \
    X("character:visible(name=$,switch=on)") \
    X("character:position(name=$,x=0.0,y=0.0,z=0.0,rx=0.0,ry=0.0,rz=0.0,scale=1.0,posture=standing)") \
    X("character:talk(name=$,text=,lipsync=1.0,caption=,speed=1.0,pitch=1.0,intonation=1.0,volume=1.0,wait=yes)") \
    X("character:talkfile(name=$,filename=$,lipsync=1.0,caption=,wait=yes)") \
    X("character:gesture(name=$,switch=on,type=stress+arm,speed=1.0,degree=1.0)") \
    X("character:walk(name=$,x=0.0,y=0.0,z=10.0,step=1,speed=1.0,stride=*,raise=*,updown=0.0,bodyswing=0.0,armswing=0.0,hipswing=0.0,headswing=0.0,waistlevel=*,wait=yes)") \
    X("character:step(name=$,x=0.0,y=0.0,z=0.0,speed=1.0,raise=*,type=normal,updown=0.0,bodyswing=0.0,armswing=0.0,hipswing=0.0,headswing=0.0,waistlevel=*,wait=yes)") \
    X("character:stop(name=$,wait=yes)") \
    X("character:sit(name=$,speed=1.0,hiplevel=*,hipposition=*,wait=yes)") \
    X("character:stand(name=$,speed=1.0,wait=yes)") \
    X("character:jump(name=$,x=0.0,y=0.0,z=0.0,d=0.0,height=1.0,speed=1.0,spin=0.0,mode=absolute,wait=yes)") \
    X("character:turn(name=$,d=0.0,speed=1.0,type=spin,mode=absolute,wait=yes)") \
    X("character:bow(name=$,speed=1.0,level=30.0,type=normal,wait=yes)") \
    X("character:tumble(name=$,rx=90.0,ry=0.0,rz=0.0,speed=1.0,wait=yes)") \
    X("character:byebye(name=$,hand=right,speed=1.0,degree=1.0,wait=yes)") \
    X("character:look(name=$,target=$,speed=1.0,type=normal,track=on,wait=yes)") \
    X("character:gaze(name=$,rx=0.0,ry=0.0,rz=0.0,speed=1.0,type=normal,wait=yes)") \
    X("character:openmouth(name=$,switch=on,degree=1.0,speed=1.0,wait=yes)") \
    X("character:shake(name=$,switch=on,degree=1.0)") \
    X("character:swing(name=$,switch=on,speed=1.0,degree=1.0,type=normal)") \
    X("character:pose(name=$,pose=$,speed=1.0,type=servo,wait=yes)") \
    X("character:definepose(name=$,pose=$,joint=$,rx=0.0,ry=0.0,rz=0.0,mx=0.0,my=0.0,mz=0.0,relative=off)") \
    X("character:sequencepose(name=$,sequencepose=$,speed=1.0,wait=yes)") \
    X("character:definesequencepose(name=$,sequencepose=$,pose=$,speed=1.0,type=servo)") \
    X("character:action(name=$,action=$,speed=1.0,degree=1.0,wait=yes)") \
    X("character:openmocap(motion=$,filename=$)") \
    X("character:mocap(name=$,motion=$,preresettime=0.5,resettime=0.5,stopmode=reset,yscale=1.0,xzscale=1.0,speed=1.0,repeat=1.0,from=-1.0,to=-1.0,ydiff=off,jointignored=$,wait=yes)") \
    X("character:expression(name=$,type=neutral,degree=1.0,speed=1.0,wait=yes)") \
    X("character:blink(name=$,switch=on,frequency=3.0)") \
    X("character:autogesture(name=$,switch=on,type=normal)") \
    X("character:openparts(part=$,filename=$)") \
    X("character:changeparts(name=$,joint=$,part=$)") \
    X("character:resetparts(name=$,joint=All)") \
    X("character:move(name=$,x=0.0,y=1.0,z=0.0,rx=0.0,ry=0.0,rz=0.0,speed=1.0,vx=0.0,vy=0.0,vz=1.0,v0=1.0,ylevel=0.0,bounce=1.0,gravity=1.0,type=uniform,wait=yes)") \
    X("character:wait_talk(name=$)") \
    X("character:wait_talkfile(name=$)") \
    X("character:wait_walk(name=$)") \
    X("character:wait_step(name=$)") \
    X("character:wait_stop(name=$)") \
    X("character:wait_stand(name=$)") \
    X("character:wait_sit(name=$)") \
    X("character:wait_jump(name=$)") \
    X("character:wait_turn(name=$)") \
    X("character:wait_bow(name=$)") \
    X("character:wait_look(name=$)") \
    X("character:wait_gaze(name=$)") \
    X("character:wait_pose(name=$)") \
    X("character:wait_sequencepose(name=$)") \
    X("character:wait_action(name=$)") \
    X("character:wait_byebye(name=$)") \
    X("character:wait_tumble(name=$)") \
    X("character:wait_openmouth(name=$)") \
    X("character:wait_mocap(name=$)") \
    X("character:wait_expression(name=$)") \
    X("character:wait_move(name=$)") \
    X("camera:switch(name=$)") \
    X("camera:position(name=$,x=0.0,y=1.0,z=3.0,rx=0.0,ry=0.0,rz=0.0,vangle=50.0)") \
    X("camera:move(name=$,x=0.0,y=1.0,z=3.0,rx=0.0,ry=0.0,rz=0.0,vangle=50.0,speed=1.0,type=servo,style=normal,transition=continuous,wait=yes)") \
    X("camera:wait_move(name=$)") \
    X("camera:closeup(name=$,target=$,speed=1.0,dolly=on,track=off,type=servo,transition=continuous,adjx=0.0,adjy=0.0,adjz=0.0,adjrx=0.0,adjry=0.0,adjrz=0.0,adjvangle=0.0,adjpan=0.0,adjtilt=0.0,adjzoom=1.0,wait=yes)") \
    X("camera:wait_closeup(name=$)") \
    X("camera:twoshot(name=$,target1=$,target2=$,speed=1.0,dolly=on,track=off,type=servo,transition=continuous,adjx=0.0,adjy=0.0,adjz=0.0,adjrx=0.0,adjry=0.0,adjrz=0.0,adjvangle=0.0,adjpan=0.0,adjtilt=0.0,adjzoom=1.0,wait=yes)") \
    X("camera:wait_twoshot(name=$)") \
    X("camera:catch(name=$,target=$,dolly=off,speed=1.0,track=on,adjx=0.0,adjy=0.0,adjz=0.0,adjrx=0.0,adjry=0.0,adjrz=0.0,adjvangle=0.0,wait=yes)") \
    X("camera:wait_catch(name=$)") \
    X("camera:stop(name=$)") \
    X("camera:autoswitching(switch=on,type=normal)") \
    X("prop:openmodel(name=$,filename=$)") \
    X("prop:visible(name=$,switch=on)") \
    X("prop:openimageplate(name=$,filename=$,hsize=1.0,vsize=1.0,aspect=free)") \
    X("prop:openmovieplate(name=$,moviename=$,hsize=1.0,vsize=1.0)") \
    X("prop:opendrawingplate(name=$,drawing=$,hsize=1.0,vsize=1.0)") \
    X("prop:position(name=$,x=0.0,y=0.0,z=0.0,rx=0.0,ry=0.0,rz=0.0,scale=1.0)") \
    X("prop:move(name=$,x=0.0,y=0.0,z=0.0,rx=0.0,ry=0.0,rz=0.0,scale=1.0,tspeed=1.0,rspeed=1.0,sspeed=1.0,wait=yes)") \
    X("prop:wait_move(name=$)") \
    X("prop:throw(name=$,vx=0.0,vy=0.0,vz=1.0,v0=1.0,ylevel=0.0,bounce=1.0,gravity=1.0,wait=yes)") \
    X("prop:wait_throw(name=$)") \
    X("prop:attach(name=$,target=$,joint=$,switch=on,x=0.0,y=0.0,z=0.0,rx=0.0,ry=0.0,rz=0.0,scale=1.0)") \
    X("set:openmodel(name=$,filename=$)") \
    X("set:change(name=$)") \
    X("light:flat(name=$,r=1.0,g=1.0,b=1.0,vx=0.0,vy=-1.0,vz=0.0)") \
    X("light:point(name=$,r=1.0,g=1.0,b=1.0,x=0.0,y=0.0,z=0.0,constant=1.0,linear=0.0,quadratic=0.0)") \
    X("light:spot(name=$,r=1.0,g=1.0,b=1.0,x=0.0,y=0.0,z=0.0,vx=0.0,vy=-1.0,vz=0.0,cutoff=45.0,constant=1.0,linear=0.0,quadratic=0.0)") \
    X("light:ambient(name=$,r=1.0,g=1.0,b=1.0)") \
    X("light:switch(name=$,switch=on)") \
    X("movie:open(name=$,filename=$)") \
    X("movie:play(name=$,from=0,to=0,speed=1.0,repeat=1,wait=no)") \
    X("movie:playfile(filename=$,from=0,to=0,speed=1.0,repeat=1,wait=no)") \
    X("movie:stop(name=$)") \
    X("movie:pause(name=$)") \
    X("movie:resume(name=$)") \
    X("movie:goto(name=$,time=0)") \
    X("movie:wait_play(name=$,time=-1.0)") \
    X("movie:wait_playfile(time=-1.0)") \
    X("title:on(bg=white,text=$)") \
    X("title:off()") \
    X("super:on(text=$,x=0%,y=0%)") \
    X("super:off()") \
    X("sound:open(name=$,filename=$)") \
    X("sound:play(name=$,from=0,to=0,repeat=1,wait=no)") \
    X("sound:playfile(filename=$,from=0,to=0,repeat=1,wait=no)") \
    X("sound:stop(name=$)") \
    X("sound:pause(name=$)") \
    X("sound:resume(name=$)") \
    X("sound:goto(name=$,time=0)") \
    X("sound:fade(name=$,level=off,speed=1.0,wait=no)") \
    X("sound:level(name=$,level=on)") \
    X("sound:wait_play(name=$)") \
    X("sound:wait_playfile(filename=$)") \
    X("sound:wait_fade(name=$)") \
    X("drawing:openbase(name=$,x=0%,y=0%,refmode=center,height=100%,width=100%,layer=0,color=transparent)") \
    X("drawing:settext(name=$,parent=$,text=$,x=0%,y=0%,refmode=center,height=100%,width=100%,align=center,overtext=clip,language=ja,basecolor=transparent,halftone=100%)") \
    X("drawing:setimage(name=$,parent=$,filename=$,x=0%,y=0%,refmode=center,height=100%,width=100%,align=center,aspect=free)") \
    X("drawing:display(name=$,switch=on)") \
    X("drawing:position(name=$,x=0%,y=0%,roll=0.0,layer=0)") \
    X("drawing:move(name=$,x=0%,y=0%,roll=0.0,height=100%,width=100%,speed=1.0,wait=no)") \
    X("drawing:wait_move(name=$)") \
    X("drawing:stop(name=$)") \
    X("cgenv:bgcolor(r=0.0,g=0.0,b=0.0)") \
    X("wait(time=1.0)") \
    X("setcaption(switch=on,displaytime=1,color=#ffffff,font=$,fontsize=*,x=0%,y=-20%,height=50%,width=95%,border=off,borderwidth=0,bordercolor=#000000)") \
    X("skipscript(switch=off)") \
    X("playfromhere()") \
    X("end()") \
    X("reset()") \
    X("captionout()") \
    X("push()") \
    X("pop()") \
    X("capture()") \

// Turns one template into an array element: X("end()") becomes "end()" and a comma. The commas
// inside a template do not split the macro argument, since they stand within a string literal. The
// list above ends with a backslash after X("capture()"), which joins the blank line that follows
// to the macro; without that blank line this #define would be swallowed by the list. Each new
// template needs its own X(...) and trailing backslash, and a comment opened with two slashes
// inside the list would take the remaining templates with it.
#define QORV_TEMPLATE_NARROW(text) text,
// Joins an empty wide literal to the narrow one: L"" "end()" is read as the single literal
// L"end()", so no template is written twice. This works for a string literal written out in the
// list; a named constant would still compile in the narrow table but fail here. The templates
// contain nothing but ASCII, so both forms have the same characters at the same places:
// "wait(time=1.0)" is 14 characters long in either. A letter outside ASCII could take several
// narrow units for one wide one, and positions in the two forms would then differ.
#define QORV_TEMPLATE_WIDE(text) L"" text,

// Holds 132 templates and a closing null pointer, so it can be walked to the null without a count.
// The comma after the last template is what lets nullptr follow directly, and a null among the
// templates would hide those after it. The limits in CommandTables.h leave room: 132 of 300
// commands, 12 of 20 object words counting "direct", 58 of 100 commands for character, the fullest
// object, and 19 of 50 parameters for camera:twoshot, the longest list. Compare with these limits
// when adding templates.
const CHAR8* const g_commandTemplatesC[] = {QORV_COMMAND_TEMPLATES(QORV_TEMPLATE_NARROW) nullptr};
// Entry i here is the wide form of entry i in g_commandTemplatesC: entry 0 is character:openmodel
// in both, and entry 132 is the null end. A const array at namespace scope is private to its
// source file unless it was declared extern first, so the include above matters. The texts are
// literals that last as long as the program and must not be written to or freed. kReferenceRows in
// CollectContents.cpp repeats some of these words: after renaming a command that takes a file, or
// its key, change the row too, or its files are no longer collected.
const WCS16* const g_commandTemplatesW[] = {QORV_COMMAND_TEMPLATES(QORV_TEMPLATE_WIDE) nullptr};
// clang-format on

#undef QORV_TEMPLATE_WIDE
#undef QORV_TEMPLATE_NARROW
#undef QORV_COMMAND_TEMPLATES

} // namespace qorv
