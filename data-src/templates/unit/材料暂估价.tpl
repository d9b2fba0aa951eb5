# 材料(工程设备)暂估单价表: 招标方在分类下逐项填写.
@grid TreeList_MCLLimited
@file 单位暂列费用/暂列材料.ZLCL
@file 专业暂列费用/材料暂估{T}.ZLCL
@disciplines 1,2,3,4,5,6,7
@set FlagLock=1
@columns 序号|名称|变量|备注
0|一|材料暂估价|ClLimited_Cl|暂估单价计入相应清单项目综合单价
0|二|工程设备暂估价|ClLimited_Sb|暂估单价计入相应清单项目综合单价
